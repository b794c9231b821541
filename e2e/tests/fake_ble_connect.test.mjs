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

test('every fake analyser connects and breathes into a preview; power meter and trainer stream power', { skip: !fakeDevicesBuilt }, async () => {
  const program = await Program.withFakeDevices({ ble: 'kvx1,calibre,vo2master,power,trainer' }).start()
  try {
    await program.evaluate(`(() => {
      window.__events = []
      for (const name of ['breath-data', 'power-data', 'vo2master-status'])
        window.ventalora.listen(name, (e) => window.__events.push({ event: e.event, payload: e.payload }))
      return true
    })()`)
    const count = (name) => program.evaluate(`window.__events.filter(e => e.event === ${JSON.stringify(name)}).length`)
    const waitFor = async (name, n, what) => {
      const deadline = Date.now() + 20000
      while (Date.now() < deadline && (await count(name)) < n) await sleep(250)
      assert.ok((await count(name)) >= n, what)
    }

    const found = JSON.parse(await ok(program, 'scan_devices'))
    assert.deepEqual(found.map((d) => d.deviceType).sort(), ['Calibre', 'CyclingPower', 'CyclingPower', 'Kvx1', 'Vo2Master'])

    let breaths = 0
    for (const [id, type, name] of [
      ['F0:00:00:00:00:01', 'kvx1', 'KVX1-0042'],
      ['F0:00:00:00:00:02', 'calibre', 'CALIBRE-1234'],
      ['C0:FF:EE:00:00:02', 'vo2master', 'VO2 Master 0815'],
    ]) {
      const info = JSON.parse(await ok(program, 'connect_device', { deviceId: id, deviceType: type }))
      assert.equal(info.name, name)
      const status = JSON.parse(await ok(program, 'get_device_status'))
      assert.equal(status.spiroConnected, true)
      await ok(program, 'start_preview_session', { recordRaw: false })
      await waitFor('breath-data', breaths + 1, `${type} breathes`)
      breaths = await count('breath-data')
      await ok(program, 'stop_preview')
    }
    await waitFor('vo2master-status', 1, 'the VO2 Master reports its status')

    for (const id of ['F0:00:00:00:00:20', 'F0:00:00:00:00:30']) {
      const info = JSON.parse(await ok(program, 'connect_device', { deviceId: id, deviceType: 'CyclingPower' }))
      assert.equal(info.hasFtms, id === 'F0:00:00:00:00:30')
      const before = await count('power-data')
      await waitFor('power-data', before + 4, `${info.name} streams power`)
      assert.equal(await ok(program, 'disconnect_device', { deviceId: id }), null)
    }
  } finally {
    await program.stop()
  }
})

test('the stubborn fake VO2 Master reports settings that differ from the stored ones', { skip: !fakeDevicesBuilt }, async () => {
  const program = await Program.withFakeDevices({ ble: 'vo2master-mismatch' }).start()
  try {
    await ok(program, 'scan_devices')
    await ok(program, 'connect_device', { deviceId: 'C0:FF:EE:00:00:02', deviceType: 'Vo2Master' })
    const deadline = Date.now() + 10000
    let status = null
    while (Date.now() < deadline) {
      status = await ok(program, 'get_vo2master_status')
      if (status?.venturiEcho !== null && status?.maskEcho !== null) break
      await sleep(200)
    }
    assert.equal(status.venturi, 'medium')
    assert.equal(status.venturiEcho, 4)
    assert.equal(status.maskEcho, 0)
    assert.equal(status.settingsMismatch, true)
  } finally {
    await program.stop()
  }
})
