import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function ok(program, name, args) {
  const answer = await program.invoke(name, args)
  assert.ok(answer.ok, `${name}: ${answer.error}`)
  return answer.value
}

test('a demo session runs through the window: live events in order, readings stored, session finished', async () => {
  const program = await new Program().start()
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Ana "E2E" Test' }))
    await ok(program, 'set_active_person', { personId: person.id })

    // Record every live event in the page, in arrival order.
    await program.evaluate(`(() => {
      window.__events = []
      for (const name of ['breath-data', 'hr-data', 'power-data', 'preview-data'])
        window.ventalora.listen(name, (e) => window.__events.push({ event: e.event, payload: e.payload }))
      return true
    })()`)

    for (const deviceType of ['calibre', 'heart_rate', 'cycling_power']) {
      await ok(program, 'start_demo_device', { deviceType })
    }
    await ok(program, 'start_demo_preview')
    const sessionId = await ok(program, 'begin_recording', { activityType: 'cycling' })
    assert.match(sessionId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)

    // Demo breaths come every 3 to 4 seconds.
    const deadline = Date.now() + 30000
    while (Date.now() < deadline) {
      const breaths = await program.evaluate(`window.__events.filter(e => e.event === 'breath-data').length`)
      if (breaths >= 3) break
      await sleep(500)
    }
    await ok(program, 'stop_live')
    await ok(program, 'stop_demo_all')

    const events = await program.evaluate('window.__events')
    const breaths = events.filter((e) => e.event === 'breath-data').map((e) => e.payload)
    assert.ok(breaths.length >= 3, `breaths: ${breaths.length}`)
    const counts = breaths.map((b) => b.breathCount)
    assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'breaths arrive in the order they were made')
    assert.ok(events.some((e) => e.event === 'hr-data' && e.payload.heartRateBpm > 0), 'heart rate arrives')
    assert.ok(events.some((e) => e.event === 'power-data' && e.payload.powerWatts > 0), 'power arrives')
    for (const b of breaths) assert.ok(Number.isFinite(b.vo2) && b.vo2 > 0, JSON.stringify(b))

    const session = JSON.parse(await ok(program, 'get_session', { sessionId }))
    assert.equal(session.status, 'completed')
    assert.equal(session.personId, person.id)
    assert.equal(session.activityType, 'cycling')
    assert.equal(session.spiroIsDemo, true)
    assert.equal(session.metabolicModel, 'calibre')
    assert.ok(session.endedAt?.endsWith('+00:00'), session.endedAt)
    const readings = JSON.parse(await ok(program, 'get_session_readings', { sessionId }))
    assert.ok(readings.length >= 1, 'readings stored')
    assert.equal(session.totalBreaths, readings.length)
  } finally {
    await program.stop()
  }
})
