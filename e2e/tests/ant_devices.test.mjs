import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'
import { acceptTerms, click, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'
import { reloadToDashboard } from '../lib/dashboard.mjs'
import { ok } from '../lib/recording.mjs'

// The fake-devices program with the scripted ANT stick of `scenario` (and no
// Bluetooth device); its streams end once the cue file exists.
async function startWithStick(scenario) {
  const cue = join(mkdtempSync(join(tmpdir(), 'ventalora-ant-cue-')), 'end')
  const program = await Program.withFakeDevices({ ant: scenario, env: { VENTALORA_FAKE_ANT_END_CUE: cue } }).start()
  const person = JSON.parse(await ok(program, 'create_person', { name: 'ANT Rider' }))
  await ok(program, 'set_active_person', { personId: person.id })
  await acceptTerms(program)
  await reloadToDashboard(program)
  return { program, cue }
}

/** Opens a card's picker and picks the ANT+ device with this number once the search has listed it. */
async function pickAnt(program, card, deviceId) {
  await click(program, `[data-testid="select-${card}"]`)
  await waitFor(program, `[data-testid="picker-ant"] [data-ant-device="${deviceId}"]`, `ANT+ device #${deviceId} in the ${card} picker`)
  await click(program, `[data-ant-device="${deviceId}"]`)
}

const liveNumber = (program, card, unit) =>
  program.waitForPage(
    `/^\\d+ ${unit}$/.test(document.querySelector('[data-testid="${card}-live"]')?.textContent.trim() ?? '')`,
    `live ${unit} on the ${card} card`,
  )

test('ANT+ in the device cards: the search lists a strap and a power meter, each connects with live values, their end shows them gone', { skip: !fakeDevicesBuilt }, async () => {
  const { program, cue } = await startWithStick('strap-and-meter')
  try {
    // The search runs while the picker is open; then it lists the power meter (and not the strap).
    await click(program, '[data-testid="select-power"]')
    await waitFor(program, '[data-testid="picker-ant"]', 'the ANT+ section')
    await waitFor(program, '[data-ant-device="4660"]', 'the power meter found by the search')
    assert.equal(await text(program, '[data-ant-device="4660"]'), 'Power Meter #4660ANT+ ID 4660')
    assert.equal(await program.evaluate(`document.querySelector('[data-ant-device="12345"]') === null`), true)
    await screenshot(program, 'ant-power-picker.png')
    await click(program, '[data-ant-device="4660"]')

    await liveNumber(program, 'power', 'W')
    await waitForText(program, '[data-testid="ant-link-power"]', 'ANT+ #4660 · Streaming')
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]').textContent.includes('Wahoo #6789')`, 'the meter named by its pages')

    await pickAnt(program, 'hr', 12345)
    await liveNumber(program, 'hr', 'bpm')
    await waitForText(program, '[data-testid="ant-link-hr"]', 'ANT+ #12345 · Streaming')
    await program.waitForPage(`document.querySelector('[data-testid="card-hr"]').textContent.includes('Garmin #4321')`, 'the strap named by its pages')
    await screenshot(program, 'ant-streaming.png')

    // The devices go out of range: both streams end, the cards show them gone, the stick stays.
    writeFileSync(cue, '')
    await waitForText(program, '[data-testid="ant-link-power"]', 'ANT+ #4660 · Disconnected')
    await waitForText(program, '[data-testid="ant-link-hr"]', 'ANT+ #12345 · Disconnected')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="power-live"]') === null`), true)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="hr-live"]') === null`), true)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="ant-indicator"]').dataset.available`), 'true')
    await screenshot(program, 'ant-ended.png')
  } finally {
    await program.stop()
  }
})

test('the clicked power meter is the one connected, not its neighbour', { skip: !fakeDevicesBuilt }, async () => {
  const { program } = await startWithStick('neighbours')
  try {
    await pickAnt(program, 'power', 4661)
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]').textContent.includes('Favero #242')`, 'the chosen meter named by its pages')
    await liveNumber(program, 'power', 'W')
  } finally {
    await program.stop()
  }
})

// Command level: the bridge alone. The terms are not accepted, so the page
// itself calls no device command meanwhile.

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** The fake-devices program with this ANT stick (and Bluetooth devices), recording the device events. */
async function startRecording({ ant, ble = '', env = {} }) {
  const program = await Program.withFakeDevices({ ant, ble, env }).start()
  await program.evaluate(`(() => {
    window.__events = []
    for (const name of ['power-data', 'hr-data', 'ant-device-identity', 'ant-disconnected'])
      window.ventalora.listen(name, (e) => window.__events.push({ event: e.event, payload: e.payload }))
    return true
  })()`)
  return program
}

const events = (program, name) =>
  program.evaluate(`window.__events.filter(e => e.event === ${JSON.stringify(name)}).map(e => e.payload)`)

async function waitForEvents(program, name, n, what = `${n} ${name}`) {
  const deadline = Date.now() + 20000
  while (Date.now() < deadline && (await events(program, name)).length < n) await sleep(100)
  const seen = await events(program, name)
  assert.ok(seen.length >= n, `${what}: ${seen.length} seen`)
  return seen
}

/** The page hears no more power (the ANT+ pages come 4 times a second). */
async function assertPowerStops(program, what) {
  await sleep(300) // what was on its way
  const before = (await events(program, 'power-data')).length
  await sleep(1200)
  assert.equal((await events(program, 'power-data')).length, before, what)
}

test('ANT+ disconnect ends the power stream without an ant-disconnected; a Bluetooth meter connected after it streams', { skip: !fakeDevicesBuilt }, async () => {
  const program = await startRecording({ ant: 'strap-and-meter', ble: 'power' })
  try {
    assert.equal(await ok(program, 'connect_ant', { wantPower: true, wantHr: false }), null)
    await waitForEvents(program, 'power-data', 2, 'the ANT+ meter streams')

    assert.equal(await ok(program, 'disconnect_ant', { deviceType: 'power' }), null)
    await assertPowerStops(program, 'no ANT+ power after its disconnect')
    assert.deepEqual(await events(program, 'ant-disconnected'), [])

    await ok(program, 'scan_devices')
    await ok(program, 'connect_device', { deviceId: 'F0:00:00:00:00:20', deviceType: 'CyclingPower' })
    const before = (await events(program, 'power-data')).length
    await waitForEvents(program, 'power-data', before + 4, 'the Bluetooth meter streams')
    assert.deepEqual(await events(program, 'ant-disconnected'), [])
  } finally {
    await program.stop()
  }
})

test('a second ANT+ power meter replaces the first', { skip: !fakeDevicesBuilt }, async () => {
  const program = await startRecording({ ant: 'neighbours' })
  try {
    await ok(program, 'connect_ant', { wantPower: true, wantHr: false, powerDeviceNumber: 4660 })
    await waitForEvents(program, 'ant-device-identity', 1, 'the first meter named')
    await ok(program, 'connect_ant', { wantPower: true, wantHr: false, powerDeviceNumber: 4661 })
    const named = await waitForEvents(program, 'ant-device-identity', 2, 'the second meter named')
    assert.deepEqual(named, [
      { deviceType: 'power', name: 'Wahoo #6789' },
      { deviceType: 'power', name: 'Favero #242' },
    ])
    assert.deepEqual(await events(program, 'ant-disconnected'), [], 'the first meter was let go, not lost')

    // Only the second meter streams: with it let go, no power comes at all.
    await ok(program, 'disconnect_ant', { deviceType: 'power' })
    await assertPowerStops(program, 'no stream of the first meter left behind')
  } finally {
    await program.stop()
  }
})

test('a pulled ANT stick ends every stream with ant-disconnected; plugged in again it is found without a restart', { skip: !fakeDevicesBuilt }, async () => {
  const unplug = join(mkdtempSync(join(tmpdir(), 'ventalora-ant-cue-')), 'unplug')
  const program = await startRecording({ ant: 'strap-and-meter', env: { VENTALORA_FAKE_ANT_UNPLUG_CUE: unplug } })
  try {
    assert.equal(await ok(program, 'check_ant_dongle'), true)
    await ok(program, 'connect_ant', { wantPower: true, wantHr: true })
    await waitForEvents(program, 'power-data', 1)
    await waitForEvents(program, 'hr-data', 1)

    writeFileSync(unplug, '')
    const lost = await waitForEvents(program, 'ant-disconnected', 2, 'both streams end')
    assert.deepEqual([...lost].sort(), ['hr', 'power'])
    assert.equal(await ok(program, 'check_ant_dongle'), false)
    assert.deepEqual(await program.invoke('connect_ant', { wantPower: true, wantHr: false }), {
      ok: false,
      error: 'No ANT+ dongle available',
    })

    rmSync(unplug)
    assert.equal(await ok(program, 'check_ant_dongle'), true)
    const found = JSON.parse(await ok(program, 'scan_ant_devices'))
    assert.deepEqual(found.map((d) => d.deviceId).sort((a, b) => a - b), [4660, 12345])
  } finally {
    await program.stop()
  }
})

test('from the cards: an ANT+ meter disconnected, a Bluetooth meter taken instead; a pulled stick leaves the strap shown lost', { skip: !fakeDevicesBuilt }, async () => {
  const unplug = join(mkdtempSync(join(tmpdir(), 'ventalora-ant-unplug-')), 'pulled')
  const program = await Program.withFakeDevices({ ble: 'power', ant: 'strap-and-meter', env: { VENTALORA_FAKE_ANT_UNPLUG_CUE: unplug } }).start()
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Card Rider' }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)
    // The Bluetooth meter is taken by itself; the ANT+ meter picked by hand replaces it.
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]')?.textContent.includes('Crank PM 4410')`, 'the Bluetooth meter')
    await pickAnt(program, 'power', 4660)
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]').textContent.includes('Wahoo #6789')`, 'the ANT+ meter on the card')
    assert.equal(JSON.parse(await ok(program, 'get_device_status')).powerConnected, false, 'the Bluetooth meter was let go')

    // Its Disconnect closes the stream: the card is empty and no power arrives.
    await click(program, '[data-testid="disconnect-power"]')
    await program.waitForPage(`document.querySelector('[data-testid="power-live"]') === null`, 'the card without power')
    await program.evaluate(`(() => { window.__power = 0; window.ventalora.listen('power-data', () => window.__power++); return true })()`)
    await new Promise((r) => setTimeout(r, 1500))
    assert.equal(await program.evaluate('window.__power'), 0, 'no power after the disconnect')
    assert.match(program.log, /ANT\+ power stream closed/)

    // The Bluetooth meter again, and an ANT+ strap; then the stick is pulled.
    await pick(program, 'power', 'Crank PM 4410')
    await liveNumber(program, 'power', 'W')
    await pickAnt(program, 'hr', 12345)
    await liveNumber(program, 'hr', 'bpm')
    writeFileSync(unplug, '')
    await program.waitForPage(`document.querySelector('[data-testid="hr-lost"]')?.textContent.startsWith('Connection lost: ')`, 'the strap shown lost')
    await program.waitForPage(`document.querySelector('[data-testid="ant-indicator"]')?.dataset.available !== 'true'`, 'the stick shown gone')
    // The Bluetooth meter streams on.
    await liveNumber(program, 'power', 'W')
  } finally {
    await program.stop()
    rmSync(dirname(unplug), { recursive: true, force: true })
  }
})

/** Picks the Bluetooth picker row whose text includes `name`. */
async function pick(program, card, name) {
  await click(program, `[data-testid="select-${card}"]`)
  const rows = `[...document.querySelectorAll('[data-testid="device-picker"] button')]`
  await program.waitForPage(`${rows}.some((b) => b.textContent.includes(${JSON.stringify(name)}))`, `${name} in the picker`)
  await program.evaluate(`${rows}.find((b) => b.textContent.includes(${JSON.stringify(name)})).click(); true`)
}
