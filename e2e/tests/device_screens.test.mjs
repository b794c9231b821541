// The device screens in the window with the demo devices and no Bluetooth:
// the cards, connecting and disconnecting from them, their live values, the
// header, the device log, and the calibration page against the back end.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, exists, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'
import { ok } from '../lib/recording.mjs'
import { connectDemo, reloadToDashboard } from '../lib/dashboard.mjs'

// A system bus that is not there: no BlueZ, whatever this machine runs.
const NO_BLUEZ = { DBUS_SYSTEM_BUS_ADDRESS: 'unix:path=/nonexistent/ventalora-no-bus' }

const header = (program) =>
  program.evaluate(`[...document.querySelectorAll('[data-testid="device-status"] > span')].map((s) => s.textContent.trim()).filter(Boolean)`)

/** Goes to a route of the interface the way its own links do. */
const goTo = (program, path) =>
  program.evaluate(`history.pushState(null, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); true`)

test('demo devices connected and disconnected from their cards, with live values, header and device log', async () => {
  const program = await new Program({ env: NO_BLUEZ }).start()
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Card Tester' }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)

    // No adapter: the three demo entries are offered and no error is shown.
    await click(program, '[data-testid="select-spiro"]')
    await waitFor(program, '[data-device="demo-spiro"]', 'the demo analyser entry')
    assert.equal(await exists(program, '[data-testid="scan-error"]'), false)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="ble-indicator"]').dataset.available`), 'false')
    assert.match(await text(program, '[data-testid="device-picker"] h2'), /^Select VO2 Analyzer$/)
    await click(program, '[data-device="demo-spiro"]')
    await waitForText(program, '[data-testid="spiro-status"]', 'DEMO-0001')
    await connectDemo(program, 'hr', 'demo-hr')
    await connectDemo(program, 'power', 'demo-power')
    await program.waitForPage(`/^\\d+ bpm$/.test(document.querySelector('[data-testid="hr-live"]')?.textContent.trim())`, 'live heart rate')
    await program.waitForPage(`/^\\d+ W$/.test(document.querySelector('[data-testid="power-live"]')?.textContent.trim())`, 'live power')
    assert.equal(await text(program, '[data-testid="battery"]'), '100%')
    assert.deepEqual(await header(program), ['Demo', 'VO2', 'HR', 'Power'])
    // The demo devices cannot be calibrated.
    assert.equal(await exists(program, '[data-testid="calibrate-spiro"]'), false)
    assert.equal(await exists(program, '[data-testid="calibrate-power"]'), false)
    const running = JSON.parse(await ok(program, 'get_demo_status'))
    assert.deepEqual(running, { calibre: true, heartRate: true, power: true, vo2master: true })

    const log = await program.evaluate(`[...document.querySelectorAll('[data-testid="device-log"] div div')].map((d) => d.textContent.replace(/^\\[[^\\]]*\\] /, ''))`)
    for (const line of ['Demo VO2 Analyzer connected', 'Demo HR Monitor connected', 'Demo Power Meter connected', 'Scanning for devices...']) {
      assert.ok(log.includes(line), `${line} in ${JSON.stringify(log)}`)
    }
    assert.ok(log.some((l) => l.startsWith('Bluetooth not available: No Bluetooth adapter found')), JSON.stringify(log))
    await screenshot(program, 'device-cards-demo.png')

    // Disconnect from each card: the card forgets it and the back end stops it.
    await click(program, '[data-testid="disconnect-hr"]')
    await click(program, '[data-testid="disconnect-power"]')
    await click(program, '[data-testid="disconnect-spiro"]')
    await waitForText(program, '[data-testid="spiro-status"]', 'Required')
    assert.deepEqual(await header(program), [])
    await program.waitForPage(`window.ventalora.invoke('get_demo_status').then((s) => { const d = JSON.parse(s); return !d.calibre && !d.heartRate && !d.power })`, 'the demo devices to stop')
  } finally {
    await program.stop()
  }
})

/** Opens the calibration page, starts a calibration and waits for the back end's refusal. */
async function calibrationRefused(program) {
  await goTo(program, '/calibration')
  await waitFor(program, '[data-testid="calibration-start"]', 'the calibration page')
  await click(program, '[data-testid="calibration-start"]')
  await waitForText(program, '[data-testid="calibration-error"]', 'No spirometry device connected')
}

test('the calibration page with no analyser and with the demo analyser shows the back end\'s text and stays usable', async () => {
  const program = await new Program({ env: NO_BLUEZ }).start()
  try {
    await ok(program, 'create_person', { name: 'Calibrator' })
    await acceptTerms(program)
    await reloadToDashboard(program)
    await calibrationRefused(program)
    assert.equal(await text(program, '[data-screen="calibration"] h1'), 'Calibration')
    await click(program, '[data-testid="calibration-retry"]')
    await waitFor(program, '[data-testid="calibration-start"]', 'the start button again')

    // The demo analyser is no Bluetooth analyser: the back end says the same.
    await goTo(program, '/')
    await waitFor(program, '[data-testid="device-cards"]', 'the device cards')
    await connectDemo(program, 'spiro', 'demo-spiro')
    await waitForText(program, '[data-testid="spiro-status"]', 'DEMO-0001')
    await calibrationRefused(program)
    await screenshot(program, 'calibration-error.png')

    // In German, the page is still usable and speaks German.
    await goTo(program, '/settings')
    await waitFor(program, '[data-locale="de"]', 'the language switch')
    await click(program, '[data-locale="de"]')
    await waitForText(program, '[data-screen="settings"] h1', 'Einstellungen')
    await calibrationRefused(program)
    assert.equal(await text(program, '[data-screen="calibration"] h1'), 'Kalibrierung')
    assert.equal(await text(program, '[data-testid="calibration-retry"]'), 'Erneut versuchen')
  } finally {
    await program.stop()
  }
})
