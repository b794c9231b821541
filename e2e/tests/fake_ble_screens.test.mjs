// The device screens against scripted Bluetooth devices (the fake-devices
// program): what the scan loop finds and connects by itself, calibrating a
// KVX-1 from its card and from the calibration page, its header badge, a VO2
// Master whose settings differ from the program's, and a strap, a power meter
// and a smart trainer connected and disconnected from their cards, and a
// protocol run that drives the trainer.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'
import { acceptTerms, click, exists, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'
import { ok } from '../lib/recording.mjs'
import { reloadToDashboard } from '../lib/dashboard.mjs'

const skip = !fakeDevicesBuilt

/** The device log, oldest line first, without the time stamps. */
const deviceLog = (program) =>
  program.evaluate(`[...document.querySelectorAll('[data-testid="device-log"] div div')].map((d) => d.textContent.replace(/^\\[[^\\]]*\\] /, '')).reverse()`)

async function waitForLogLine(program, pattern, what) {
  await program.waitForPage(
    `[...document.querySelectorAll('[data-testid="device-log"] div div')].some((d) => ${pattern}.test(d.textContent.replace(/^\\[[^\\]]*\\] /, '')))`,
    what,
  )
}

/** Waits until the program's own log matches. */
async function waitForProgramLog(program, pattern, what) {
  const deadline = Date.now() + 30000
  while (Date.now() < deadline && !pattern.test(program.log)) await new Promise((r) => setTimeout(r, 250))
  assert.match(program.log, pattern, what)
}

const goTo = (program, path) =>
  program.evaluate(`history.pushState(null, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); true`)

/** A command's answer: JSON text or the value itself. */
const asObject = (answer) => (typeof answer === 'string' ? JSON.parse(answer) : answer)

/** The back end's own view of what is connected. */
const backendStatus = async (program) => JSON.parse(await ok(program, 'get_device_status'))

async function toDashboard(program) {
  const person = JSON.parse(await ok(program, 'create_person', { name: 'Fake Rider' }))
  await ok(program, 'set_active_person', { personId: person.id })
  await acceptTerms(program)
  await reloadToDashboard(program)
}

test('a KVX-1 found by the scan loop, connected, its badge, calibrated from its card and from the calibration page', { skip }, async () => {
  const program = await Program.withFakeDevices({ ble: 'kvx1-warming' }).start()
  try {
    await toDashboard(program)
    // Found and connected without a click; the card shows the serial from its name.
    await waitForText(program, '[data-testid="spiro-status"]', '0042')
    const log = await deviceLog(program)
    for (const line of ['Auto-connecting VO2: KVX1-0042', 'Connected: KVX1-0042', 'Serial: 0042, Battery: unknown%']) {
      assert.ok(log.includes(line), `${line} in ${JSON.stringify(log)}`)
    }
    assert.ok(log.includes('  → KVX1-0042 (-58dBm) [Kvx1]'), JSON.stringify(log))
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="ble-indicator"]').dataset.available`), 'true')
    assert.equal((await backendStatus(program)).spiroDeviceType, 'Kvx1')
    // The KVX-1 reports its state only while it streams: no badge before a preview.
    assert.equal(await exists(program, '[data-testid="kvx1-badge"]'), false)

    // A preview: the badge follows the sensor's state every 1.5 s.
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="free"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await waitFor(program, '[data-testid="kvx1-badge"]', 'the KVX-1 badge')
    const tips = new Set()
    const labels = new Set()
    for (let i = 0; i < 40 && ![...tips].some((tip) => tip.startsWith('KVX-1 warmup=100%')); i++) {
      tips.add(await program.evaluate(`document.querySelector('[data-testid="kvx1-badge"]')?.title ?? ''`))
      labels.add(await program.evaluate(`document.querySelector('[data-testid="kvx1-badge"]')?.textContent?.trim() ?? ''`))
      await new Promise((r) => setTimeout(r, 500))
    }
    assert.ok([...labels].some((label) => /^KVX-1 · Warmup \d+%$/.test(label)), `warm-up label seen: ${JSON.stringify([...labels])}`)
    const warmups = [...tips].map((tip) => Number(/^KVX-1 warmup=(\d+)% flags=0x[0-9a-f]+ fw_state=\d+$/.exec(tip)?.[1]))
    assert.ok(warmups.every((n) => Number.isInteger(n)), JSON.stringify([...tips]))
    assert.ok(warmups.includes(100) && warmups.some((n) => n < 100), `warm-up seen climbing: ${JSON.stringify([...tips])}`)
    await waitForText(program, '[data-testid="kvx1-badge"]', 'KVX-1 · Streaming')
    await screenshot(program, 'fake-kvx1-badge.png')
    await click(program, '[data-testid="cancel-preview"]')
    await waitFor(program, '[data-testid="device-cards"]', 'the cards after the preview')

    // Calibrate from the card: the dialog shows the hint while it runs (8 s), then success.
    await click(program, '[data-testid="calibrate-spiro"]')
    await click(program, '[data-testid="calibrate-analyser"]')
    await waitForText(program, '[data-testid="calibration-message"]', 'Calibrating…')
    assert.match(await text(program, '[data-testid="calibration-modal"]'), /This usually takes about 15–30 seconds\./)
    await waitForText(program, '[data-testid="calibration-message"]', 'VO₂ analyzer calibrated successfully.')
    await click(program, '[data-testid="calibration-modal-close"]')
    await waitForLogLine(program, /^Calibration success \(\d{4}-\d\d-\d\dT[\d:.]+\+00:00\)$/, 'the back end\'s calibration record in the device log')
    const after = await deviceLog(program)
    assert.ok(after.indexOf('Calibrating VO2 analyzer...') < after.findIndex((l) => l.startsWith('Calibration success')), JSON.stringify(after))

    // The calibration page: the bar moves while the device calibrates, then 100 % and the time.
    await goTo(program, '/calibration')
    await waitFor(program, '[data-testid="calibration-start"]', 'the calibration page')
    await click(program, '[data-testid="calibration-start"]')
    await program.waitForPage(`Number.parseInt(document.querySelector('[data-testid="calibration-percent"]')?.textContent) >= 5`, 'the progress to move')
    await screenshot(program, 'fake-kvx1-calibrating.png')
    await waitFor(program, '[data-testid="calibration-complete"]', 'the calibration to complete')
    assert.match(await text(program, '[data-testid="last-calibrated"]'), /^Last calibrated: \d/)
    // The back end's log has both calibrations.
    assert.equal(program.log.match(/KVX-1: sending CMD_FRC \(fresh-air recalibration\)/g)?.length, 2, program.log)
  } finally {
    await program.stop()
  }
})

test('a VO2 Master whose settings differ: the mismatch is shown and fixed through the dialog', { skip }, async () => {
  const program = await Program.withFakeDevices({ ble: 'vo2master-mismatch' }).start()
  try {
    await toDashboard(program)
    await waitFor(program, '[data-testid="vo2master-status"]', 'the VO2 Master status lines')
    assert.equal(await exists(program, '[data-testid="calibrate-spiro"]'), false)
    await program.waitForPage(`document.querySelectorAll('[data-testid="vo2master-mismatch"]').length === 2`, 'the two mismatch lines')
    assert.deepEqual(
      await program.evaluate(`[...document.querySelectorAll('[data-testid="vo2master-mismatch"]')].map((e) => e.textContent.trim())`),
      ['Venturi: device Resting (R), app CPET', 'Mask: device Petite, app Medium'],
    )
    assert.equal(await text(program, '[data-testid="vo2master-firmware"]'), '2.1 · fw 2.4.1')
    await screenshot(program, 'fake-vo2master-mismatch.png')

    await click(program, '[data-testid="vo2master-settings"]')
    await waitFor(program, '[data-testid="vo2master-dialog"]', 'the settings dialog')
    assert.deepEqual(
      await program.evaluate(`[...document.querySelectorAll('[data-testid="vo2master-dialog"] [aria-pressed="true"]')].map((e) => e.textContent.trim())`),
      ['CPET', 'Medium'],
    )
    await click(program, '[data-venturi="resting"]')
    await click(program, '[data-mask="petite"]')
    await click(program, '[data-testid="vo2master-apply"]')
    await program.waitForPage(`document.querySelector('[data-testid="vo2master-dialog"]') === null`, 'the dialog to close')
    await program.waitForPage(`document.querySelectorAll('[data-testid="vo2master-mismatch"]').length === 0`, 'the mismatch to go')
    assert.deepEqual(asObject(await ok(program, 'get_vo2master_settings')), { venturi: 'resting', mask: 'petite' })
    const status = asObject(await ok(program, 'get_vo2master_status'))
    assert.equal(status.settingsMismatch, false, JSON.stringify(status))
  } finally {
    await program.stop()
  }
})

test('a strap, a power meter and a smart trainer connected and disconnected from their cards', { skip }, async () => {
  const program = await Program.withFakeDevices({ ble: 'trainer,strap,power' }).start()
  try {
    await toDashboard(program)
    // The strap and the plain meter are taken by themselves; the trainer is only offered.
    await program.waitForPage(`/^\\d+ bpm$/.test(document.querySelector('[data-testid="hr-live"]')?.textContent.trim())`, 'live heart rate')
    await program.waitForPage(`/^\\d+ W$/.test(document.querySelector('[data-testid="power-live"]')?.textContent.trim())`, 'live power')
    assert.match(await text(program, '[data-testid="card-hr"]'), /HRM-Pro 7731/)
    assert.match(await text(program, '[data-testid="card-power"]'), /Crank PM 4410/)
    const log = await deviceLog(program)
    assert.ok(log.includes('Auto-connecting HR: HRM-Pro 7731'), JSON.stringify(log))
    assert.ok(log.includes('Auto-connecting Power: Crank PM 4410'), JSON.stringify(log))
    assert.ok(!log.some((l) => l.startsWith('Auto-connecting Power: Smart Trainer')), JSON.stringify(log))
    assert.equal(await exists(program, '[data-testid="card-power"] [title^="Smart trainer"]'), false)
    assert.deepEqual(
      [(await backendStatus(program)).hrConnected, (await backendStatus(program)).powerConnected],
      [true, true],
    )
    await screenshot(program, 'fake-strap-power.png')

    // Disconnect both from their cards: the back end lets go of them.
    await click(program, '[data-testid="disconnect-hr"]')
    await click(program, '[data-testid="disconnect-power"]')
    await program.waitForPage(
      `window.ventalora.invoke('get_device_status').then((s) => { const d = JSON.parse(s); return !d.hrConnected && !d.powerConnected })`,
      'the back end to release the strap and the meter',
    )
    assert.equal(await exists(program, '[data-testid="hr-live"]'), false)

    // The trainer, chosen by hand: the ERG pill; its Disconnect stops control and lets go of it.
    await click(program, '[data-testid="select-power"]')
    await program.waitForPage(`[...document.querySelectorAll('[data-testid="device-picker"] button')].some((b) => b.textContent.includes('Smart Trainer X1'))`, 'the trainer in the picker')
    await program.evaluate(`[...document.querySelectorAll('[data-testid="device-picker"] button')].find((b) => b.textContent.includes('Smart Trainer X1')).click(); true`)
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]')?.textContent.includes('ERG')`, 'the ERG pill')
    await program.waitForPage(`/^\\d+ W$/.test(document.querySelector('[data-testid="power-live"]')?.textContent.trim())`, 'live trainer power')
    assert.match(await text(program, '[data-testid="card-power"]'), /Smart Trainer X1/)
    await click(program, '[data-testid="disconnect-power"]')
    await program.waitForPage(
      `window.ventalora.invoke('get_device_status').then((s) => !JSON.parse(s).powerConnected)`,
      'the back end to release the trainer',
    )

    // The strap, chosen by hand again: connected and streaming.
    await click(program, '[data-testid="select-hr"]')
    await program.waitForPage(`[...document.querySelectorAll('[data-testid="device-picker"] button')].some((b) => b.textContent.includes('HRM-Pro 7731'))`, 'the strap in the picker')
    await program.evaluate(`[...document.querySelectorAll('[data-testid="device-picker"] button')].find((b) => b.textContent.includes('HRM-Pro 7731')).click(); true`)
    await program.waitForPage(`/^\\d+ bpm$/.test(document.querySelector('[data-testid="hr-live"]')?.textContent.trim())`, 'live heart rate again')
    assert.equal((await backendStatus(program)).hrConnected, true)
  } finally {
    await program.stop()
  }
})

test('a ramp with the smart trainer: its 0 W rest stage reaches the trainer as the 25 W minimum', { skip }, async () => {
  // The fake trainer reports a Supported Power Range of 25-2000 W.
  const program = await Program.withFakeDevices({ ble: 'kvx1,trainer' }).start()
  try {
    await toDashboard(program)
    await waitForText(program, '[data-testid="spiro-status"]', '0042')
    await click(program, '[data-testid="select-power"]')
    await program.waitForPage(`[...document.querySelectorAll('[data-testid="device-picker"] button')].some((b) => b.textContent.includes('Smart Trainer X1'))`, 'the trainer in the picker')
    await program.evaluate(`[...document.querySelectorAll('[data-testid="device-picker"] button')].find((b) => b.textContent.includes('Smart Trainer X1')).click(); true`)
    await program.waitForPage(`document.querySelector('[data-testid="card-power"]')?.textContent.includes('ERG')`, 'the ERG pill')
    await waitForProgramLog(program, /FTMS power range: 25–2000W \(step 1W\)/, 'the range read at setup')

    // The ramp's preview begins with its rest stage at 0 W.
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="vo2max_ramp"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await waitForProgramLog(program, /FTMS: target power set to 25W/, 'the rest stage set on the trainer')
    assert.match(program.log, /FTMS: requested 0W, clamped to 25W/)
    assert.doesNotMatch(program.log, /Failed to set target power/)

    // Ending the preview releases the trainer.
    await click(program, '[data-testid="cancel-preview"]')
    await waitForProgramLog(program, /FTMS: stop sent/, 'the trainer released')
  } finally {
    await program.stop()
  }
})
