// Stopping a recording at awkward moments, in the program's window: while the
// session music blends into the next stage (the page's clock is moved on, so
// the ramp's first stage boundary comes within seconds), then straight away to
// another screen; and when the analyser's link is lost mid-recording.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Program, fakeDevicesBuilt } from '../lib/program.mjs'
import { acceptTerms, click, text, waitFor, waitForText } from '../lib/page.mjs'
import { ok, storedSession, waitForStoredReadings } from '../lib/recording.mjs'
import { connectDemo, reloadToDashboard } from '../lib/dashboard.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Moves the page's wall clock on (Date.now only: the audio clock and the
// program's own clocks run as they do), and records every value curve the
// page schedules on a gain, with the context's time when it was asked for.
const SHIFTABLE_CLOCK = `(() => {
  const realNow = Date.now.bind(Date)
  window.__shift = 0
  Date.now = () => realNow() + window.__shift
  window.__curves = []
  const curve = AudioParam.prototype.setValueCurveAtTime
  AudioParam.prototype.setValueCurveAtTime = function (values, t, d) {
    window.__curves.push({ t, d, first: values[0] })
    return curve.call(this, values, t, d)
  }
  const createGain = BaseAudioContext.prototype.createGain
  BaseAudioContext.prototype.createGain = function () {
    window.__audioContext = this
    return createGain.call(this)
  }
  return true
})()`

/** Seconds of the recording as its bar shows them. */
const elapsed = (program) =>
  program.evaluate(`(() => { const [m, s] = document.querySelector('[data-testid="elapsed"]').textContent.split(':').map(Number); return m * 60 + s })()`)

function consoleProblems(program) {
  const messages = []
  program.cdp.Runtime.on('consoleAPICalled', ({ type, args }) => messages.push(`${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`))
  return () => messages.filter((m) => m.startsWith('error') || m.includes('[Music]'))
}

test('Stop while the music blends into the next stage, then Sessions at once: the recording ends and the saved dialog shows there', async () => {
  const program = await new Program().start()
  const problems = consoleProblems(program)
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'E2E Rider', weightKg: 70, ftpWatts: 250, primarySport: 'cycling', units: 'metric' }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)
    await program.evaluate(SHIFTABLE_CLOCK)

    await connectDemo(program, 'spiro', 'demo-spiro')
    await waitFor(program, '[data-testid="start-session"]', 'Start Session')
    await connectDemo(program, 'power', 'demo-power')
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="vo2max_ramp"]')
    await click(program, '[data-music="liquid"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await click(program, '[data-testid="start-recording"]')
    await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
    await click(program, '[data-testid="warmup-start"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
    const [session] = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))

    // On to 175 s of the rest stage: the next tick plans the blend into "Base"
    // two bars before its boundary at 180 s.
    await program.evaluate(`(() => { window.__shift += 175000 - ${await elapsed(program)} * 1000; return true })()`)
    await program.waitForPage('window.__curves.length >= 2', 'the blend into the next stage to be planned')
    // Stop 1.5 s before the boundary, once the blend has begun in the audio clock.
    await program.waitForPage(
      `(() => { const [m, s] = document.querySelector('[data-testid="elapsed"]').textContent.split(':').map(Number); return m * 60 + s >= 178 })()`,
      '178 s of recording',
    )
    await sleep(500)
    const blend = await program.evaluate('({ curves: window.__curves, now: window.__audioContext.currentTime })')
    assert.ok(blend.curves.every((c) => c.t < blend.now && blend.now < c.t + c.d), `the blend runs: ${JSON.stringify(blend)}`)
    await click(program, '[data-testid="stop"]')
    await click(program, 'a[href="/sessions"]')

    await waitFor(program, '[data-screen="sessions"]', 'the session list')
    await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog over the session list')
    assert.match(await text(program, '[data-testid="saved-summary"]'), /^2 min, \d+ breaths?$/)
    const row = storedSession(program, session.id)
    assert.equal(row.status, 'completed', JSON.stringify(row))
    assert.equal(row.breaths, row.readings)
    await click(program, '[data-testid="saved-skip"]')
    await program.waitForPage(`document.querySelector('[data-testid="session-saved"]') === null`, 'the saved dialog to close')
    // Back on the dashboard it does not ask again.
    await click(program, 'a[href="/"]')
    await waitFor(program, '[data-screen="dashboard"]', 'the dashboard')
    await sleep(500)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="session-saved"]') === null`), true)
    assert.deepEqual(problems(), [], 'no error, and no warning of the music, in the console')
  } finally {
    await program.stop()
  }
})

test('a KVX-1 whose link is lost mid-recording: the recording stops, is finished and the saved dialog shows', { skip: !fakeDevicesBuilt }, async () => {
  const cueDir = mkdtempSync(join(tmpdir(), 'ventalora-cue-'))
  const cue = join(cueDir, 'out-of-range')
  const program = await Program.withFakeDevices({ ble: 'kvx1', env: { VENTALORA_FAKE_BLE_DROP_CUE: cue } }).start()
  const problems = consoleProblems(program)
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Fake Rider' }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)
    // Found and connected by the scan loop.
    await waitForText(program, '[data-testid="spiro-status"]', '0042')
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="free"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await click(program, '[data-testid="start-recording"]')
    await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
    await click(program, '[data-testid="warmup-start"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
    const [session] = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    await waitForStoredReadings(program, session.id, 2)

    writeFileSync(cue, 'F0:00:00:00:00:01\n')
    await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog after the analyser was lost')
    const row = storedSession(program, session.id)
    assert.equal(row.status, 'completed', JSON.stringify(row))
    assert.ok(row.readings >= 2 && row.breaths === row.readings, JSON.stringify(row))
    assert.equal(await program.evaluate(`document.querySelector('[data-screen="dashboard"]').dataset.phase`), 'idle')
    assert.match(program.log, /The analyser's link is gone; its stop failed/)
    assert.deepEqual(problems().filter((m) => !m.includes('[Session] Stop failed')), [])
  } finally {
    await program.stop()
    rmSync(cueDir, { recursive: true, force: true })
  }
})
