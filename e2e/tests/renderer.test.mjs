import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { ok, startDemoRecording, storedSession, waitForStoredReadings } from '../lib/recording.mjs'
import { acceptTerms, click, text, waitFor, waitForText } from '../lib/page.mjs'
import { connectDemo, reloadToDashboard } from '../lib/dashboard.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const reloading = /Interface renderer ended \(killed, exit code 9\); reloading the interface/g

async function waitForLog(program, pattern, count = 1) {
  const end = Date.now() + 20000
  const seen = () => [...program.log.matchAll(new RegExp(pattern.source, 'g'))].length
  while (Date.now() < end && seen() < count) await sleep(100)
  assert.ok(seen() >= count, `${count} x ${pattern} in\n${program.log}`)
}

/** Kills the engine's renderer processes the way a crash or the system's memory killer would. */
function killRenderers(program) {
  const pids = program.rendererPids()
  assert.ok(pids.length > 0, 'a renderer process runs under the program')
  for (const pid of pids) process.kill(pid, 'SIGKILL')
}

test('a page whose renderer was killed comes back, and the recording started before goes on', async () => {
  const program = await new Program().start()
  try {
    const sessionId = await startDemoRecording(program)
    const before = await waitForStoredReadings(program, sessionId, 1)
    await program.evaluate('window.__beforeKill = true')

    killRenderers(program)
    await waitForLog(program, reloading)
    await program.reconnect()
    assert.equal(await program.evaluate(`'__beforeKill' in window`), false, 'a new page was loaded')
    assert.ok((await program.invoke('list_persons')).ok, 'the bridge answers on the new page')

    // The back end never noticed: the recording goes on storing readings and
    // is finished from the new page.
    await waitForStoredReadings(program, sessionId, before.readings + 1)
    assert.equal(storedSession(program, sessionId).status, 'active')
    await ok(program, 'stop_live')
    const session = storedSession(program, sessionId)
    assert.equal(session.status, 'completed')
    assert.equal(session.breaths, session.readings)
  } finally {
    await program.stop()
  }
})

test('a renderer that keeps dying is replaced a few times, then left alone', async () => {
  const program = await new Program().start()
  try {
    for (let reload = 1; reload <= 3; reload++) {
      killRenderers(program)
      await waitForLog(program, reloading, reload)
      await program.reconnect()
    }
    killRenderers(program)
    await waitForLog(program, /Interface renderer ended \(killed, exit code 9\); it ended 4 times within 60 s, so the interface is not reloaded again/)
    // No reload follows.
    await sleep(3000)
    assert.equal([...program.log.matchAll(reloading)].length, 3, program.log)
  } finally {
    // The program still ends through its exit path.
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
    assert.match(program.log, /Shutdown complete/)
  }
})

test('a recording whose page died is shown again by the new page, and its Stop finishes it', async () => {
  const program = await new Program().start()
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Reload Rider', weightKg: 70 }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)
    await connectDemo(program, 'spiro', 'demo-spiro')
    await waitFor(program, '[data-testid="start-session"]', 'Start Session')
    await connectDemo(program, 'power', 'demo-power')
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="vo2max_ramp"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await click(program, '[data-testid="start-recording"]')
    await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
    await click(program, '[data-testid="warmup-start"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
    const [session] = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    await waitForStoredReadings(program, session.id, 2)

    killRenderers(program)
    await waitForLog(program, reloading)
    await program.reconnect()
    // The new page learns what runs: the bar with the time so far, the protocol at its stage, the devices.
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
    const [m, s] = (await text(program, '[data-testid="elapsed"]')).split(':').map(Number)
    assert.ok(m * 60 + s >= 5, `the time so far: ${m}:${s}`)
    await waitFor(program, '[data-testid="protocol-runner"]', 'the protocol runner')
    assert.match(await text(program, '[data-testid="protocol-runner"]'), /Stage 1\/\d+/)
    await click(program, '[data-testid="stop"]')
    await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog')
    const row = storedSession(program, session.id)
    assert.equal(row.status, 'completed')
    assert.equal(row.breaths, row.readings)
    // The cards show the devices the back end holds; nothing was connected anew.
    await click(program, '[data-testid="saved-skip"]')
    await program.waitForPage(`document.querySelector('[data-testid="spiro-status"]')?.textContent.includes('DEMO-0001')`, 'the demo analyser on its card')
    assert.match(await text(program, '[data-testid="card-power"]'), /Demo Power Meter/)
  } finally {
    await program.stop()
  }
})
