import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function ok(program, name, args) {
  const answer = await program.invoke(name, args)
  assert.ok(answer.ok, `${name}: ${answer.error}`)
  return answer.value
}

const STRAP = 'F0:00:00:00:00:10'

test('with the fake strap: scan lists it, connect streams live heart rate, disconnect ends it', { skip: !fakeDevicesBuilt }, async () => {
  const program = await Program.withFakeDevices({ ble: 'strap' }).start()
  try {
    assert.match(program.log, /Fake Bluetooth devices: \[strap\]/)
    await program.evaluate(`(() => {
      window.__hr = []
      window.ventalora.listen('hr-data', (e) => window.__hr.push(e.payload))
      return true
    })()`)

    const found = JSON.parse(await ok(program, 'scan_devices'))
    assert.deepEqual(
      found.map((d) => [d.id, d.name, d.deviceType]),
      [[STRAP, 'HRM-Pro 7731', 'HeartRate']],
    )

    const info = JSON.parse(await ok(program, 'connect_device', { deviceId: STRAP, deviceType: 'HeartRate' }))
    assert.equal(info.name, 'HRM-Pro 7731')
    assert.equal(info.connected, true)
    assert.equal(JSON.parse(await ok(program, 'get_device_status')).hrConnected, true)

    // The strap sends once a second; its values reach the page.
    const deadline = Date.now() + 20000
    while (Date.now() < deadline && (await program.evaluate('window.__hr.length')) < 3) await sleep(250)
    const values = await program.evaluate('window.__hr')
    assert.ok(values.length >= 3, `hr-data events: ${values.length}`)
    for (const v of values) {
      assert.ok(v.heartRateBpm >= 110 && v.heartRateBpm <= 130, JSON.stringify(v))
      assert.equal(v.contactDetected, true)
    }

    assert.equal(await ok(program, 'disconnect_device', { deviceId: STRAP }), null)
    assert.equal(JSON.parse(await ok(program, 'get_device_status')).hrConnected, false)
    const after = await program.evaluate('window.__hr.length')
    await sleep(2500)
    assert.equal(await program.evaluate('window.__hr.length'), after, 'no heart rate after the disconnect')
  } finally {
    await program.stop()
  }
})

test('an unknown fake scenario stops the fake program at once with the known names', { skip: !fakeDevicesBuilt }, async () => {
  const program = Program.withFakeDevices({ ble: 'strap,toaster' })
  await assert.rejects(program.start(), /Unknown fake Bluetooth scenario: toaster \(known: kvx1, kvx1-warming, calibre/)
})
