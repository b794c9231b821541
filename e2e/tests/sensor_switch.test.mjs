// Straps and power devices switched from their cards and lost mid-recording,
// against the scripted Bluetooth devices of the fake-devices program: one
// device per kind streams, the recording names and stores the device on the
// card, and a lost strap leaves the later breaths without a heart rate.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'
import { acceptTerms, click, text, waitFor, waitForText } from '../lib/page.mjs'
import { ok, waitForStoredReadings } from '../lib/recording.mjs'
import { reloadToDashboard } from '../lib/dashboard.mjs'

const skip = !fakeDevicesBuilt
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const STRAP = 'F0:00:00:00:00:10'

async function toDashboard(program) {
  const person = JSON.parse(await ok(program, 'create_person', { name: 'Switch Rider' }))
  await ok(program, 'set_active_person', { personId: person.id })
  await acceptTerms(program)
  await reloadToDashboard(program)
  return person
}

/** Picks the picker's row whose text includes `name`. */
async function pick(program, card, name) {
  await click(program, `[data-testid="select-${card}"]`)
  const rows = `[...document.querySelectorAll('[data-testid="device-picker"] button')]`
  await program.waitForPage(`${rows}.some((b) => b.textContent.includes(${JSON.stringify(name)}))`, `${name} in the picker`)
  await program.evaluate(`${rows}.find((b) => b.textContent.includes(${JSON.stringify(name)})).click(); true`)
}

/** Counts the page's "hr-data" and "power-data" events from now on. */
async function countEvents(program) {
  await program.evaluate(`(() => {
    window.__counted = { 'hr-data': 0, 'power-data': 0 }
    for (const name of Object.keys(window.__counted)) window.ventalora.listen(name, () => window.__counted[name]++)
    return true
  })()`)
  return async (name, ms) => {
    const before = await program.evaluate(`window.__counted[${JSON.stringify(name)}]`)
    await sleep(ms)
    return (await program.evaluate(`window.__counted[${JSON.stringify(name)}]`)) - before
  }
}

async function record(program) {
  await click(program, '[data-testid="start-session"]')
  await click(program, '[data-activity="cycling"]')
  await click(program, '[data-protocol="free"]')
  await click(program, '[data-testid="start-confirm"]')
  await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
  await click(program, '[data-testid="start-recording"]')
  await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
  await click(program, '[data-testid="warmup-start"]')
  await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
}

async function stopRecording(program) {
  await click(program, '[data-testid="stop"]')
  await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog')
  await click(program, '[data-testid="saved-skip"]')
}

/** The heart rate and power of every stored reading, oldest first. */
function storedSensors(program, sessionId) {
  const out = execFileSync('sqlite3', [
    '-json', '-cmd', '.timeout 5000', '-cmd', `.parameter set :id '${sessionId}'`, join(program.appDataDir, 'ventalora.db'),
    'SELECT heart_rate_bpm AS hr, power_watts AS power FROM session_readings WHERE session_id = :id ORDER BY id',
  ])
  return JSON.parse(out.toString() || '[]')
}

test('switching the strap and the power device from their cards: one streams, the recording names and stores it', { skip }, async () => {
  const program = await Program.withFakeDevices({ ble: 'kvx1,strap,strap-unnamed,power,trainer' }).start()
  try {
    const person = await toDashboard(program)
    await waitForText(program, '[data-testid="spiro-status"]', '0042')
    await program.waitForPage(`document.querySelector('[data-testid="card-hr"]')?.textContent.includes('HRM-Pro 7731')`, 'the strap taken by itself')
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]')?.textContent.includes('Crank PM 4410')`, 'the meter taken by itself')
    const count = await countEvents(program)

    await pick(program, 'hr', 'HR Monitor')
    await program.waitForPage(`document.querySelector('[data-testid="card-hr"]')?.textContent.includes('HeartRate')`, 'the other strap on the card')
    await pick(program, 'power', 'Smart Trainer X1')
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]')?.textContent.includes('ERG')`, 'the trainer on the card')
    // One strap (a measurement a second) and one power device (four a second) stream.
    await sleep(1500)
    const hr = await count('hr-data', 5000)
    const power = await count('power-data', 5000)
    assert.ok(hr >= 4 && hr <= 6, `heart-rate events in 5 s: ${hr}`)
    assert.ok(power >= 17 && power <= 23, `power events in 5 s: ${power}`)

    await record(program)
    const [session] = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    await waitForStoredReadings(program, session.id, 2)
    await stopRecording(program)
    const row = JSON.parse(await ok(program, 'get_session', { sessionId: session.id }))
    assert.equal(row.hrDeviceName, 'HeartRate')
    assert.equal(row.powerDeviceName, 'Smart Trainer X1')
    const stored = storedSensors(program, session.id)
    assert.ok(stored.every((r) => r.hr !== null && r.power !== null), JSON.stringify(stored))
    // The card's devices, and only they, are what the back end holds.
    assert.match(program.log, /Releasing F0:00:00:00:00:10 for the new heart-rate source/)
    assert.match(program.log, /Releasing F0:00:00:00:00:20 for the new power source/)
  } finally {
    await program.stop()
  }
})

test('a strap that drops out mid-recording: the later breaths have no heart rate and its card shows it lost', { skip }, async () => {
  const cueDir = mkdtempSync(join(tmpdir(), 'ventalora-cue-'))
  const cue = join(cueDir, 'out-of-range')
  const program = await Program.withFakeDevices({ ble: 'kvx1,strap', env: { VENTALORA_FAKE_BLE_DROP_CUE: cue } }).start()
  try {
    const person = await toDashboard(program)
    await waitForText(program, '[data-testid="spiro-status"]', '0042')
    await program.waitForPage(`/^\\d+ bpm$/.test(document.querySelector('[data-testid="hr-live"]')?.textContent.trim())`, 'live heart rate')
    await record(program)
    const [session] = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    await waitForStoredReadings(program, session.id, 2)
    const before = storedSensors(program, session.id).length

    writeFileSync(cue, `${STRAP}\n`)
    await program.waitForPage(
      `[...document.querySelectorAll('[data-testid="metric-tile"]')].some((t) => t.querySelector('[data-testid="metric-title"]')?.textContent.trim() === 'HR' && t.querySelector('[data-testid="metric-value"]')?.textContent.trim() === '--')`,
      'the heart-rate tile without a value',
    )
    await waitForStoredReadings(program, session.id, before + 2)
    await stopRecording(program)
    const stored = storedSensors(program, session.id)
    assert.ok(stored.slice(0, before).some((r) => r.hr !== null), JSON.stringify(stored))
    assert.deepEqual(stored.slice(-2).map((r) => r.hr), [null, null])
    await program.waitForPage(`document.querySelector('[data-testid="hr-lost"]') !== null`, 'the strap shown lost')
    assert.equal(await text(program, '[data-testid="hr-lost"]'), 'Connection lost: HRM-Pro 7731')
    assert.equal(JSON.parse(await ok(program, 'get_device_status')).hrConnected, false)
  } finally {
    await program.stop()
    rmSync(cueDir, { recursive: true, force: true })
  }
})
