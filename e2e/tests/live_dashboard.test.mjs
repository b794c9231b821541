import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, exists, screenshot, text, type, waitFor, waitForText } from '../lib/page.mjs'
import { ok, storedSession } from '../lib/recording.mjs'
import { connectDemo, reloadToDashboard } from '../lib/dashboard.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** Seconds shown by the recording bar. */
async function elapsed(program) {
  const shown = await text(program, '[data-testid="elapsed"]')
  const [m, s] = shown.split(':').map(Number)
  return m * 60 + s
}

test('a protocol run in the window with the demo devices: start dialog, preview, recording, rating, stop, saved dialog', async () => {
  const program = await new Program().start()
  try {
    const person = JSON.parse(
      await ok(program, 'create_person', { name: 'E2E Rider', weightKg: 70, ftpWatts: 250, primarySport: 'cycling', units: 'metric' }),
    )
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)

    // No adapter here: the demo devices are offered and connected from their cards.
    await connectDemo(program, 'spiro', 'demo-spiro')
    await waitFor(program, '[data-testid="start-session"]', 'Start Session')
    await connectDemo(program, 'hr', 'demo-hr')
    await connectDemo(program, 'power', 'demo-power')
    await program.waitForPage(`document.querySelector('[data-testid="power-live"]')?.textContent.includes('W')`, 'live power on its card')
    await program.waitForPage(`document.querySelector('[data-testid="hr-live"]')?.textContent.includes('bpm')`, 'live heart rate on its card')

    // The start dialog personalises the ramp from the profile.
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="cycling"]')
    await click(program, '[data-protocol="vo2max_ramp"]')
    assert.equal(await text(program, '[data-testid="defaults-line"]'), 'Defaults for E2E Rider: 70 kg, FTP 250 W')
    assert.equal(await text(program, '[data-param="startWatts"] [data-value]'), '50 W')
    assert.equal(await text(program, '[data-testid="preview-steps"]'), '13')
    assert.equal(await text(program, '[data-testid="preview-peak"]'), '300 W')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="start-confirm"]').disabled`), false)
    await screenshot(program, 'live-start-dialog.png')
    await click(program, '[data-testid="start-confirm"]')

    // Preview: breaths arrive; Start Recording opens the warm-up dialog before 60 s.
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    await waitForText(program, '[data-testid="device-footer"]', 'Device: Calibre Bio · Haldane, dry basis')
    await click(program, '[data-testid="start-recording"]')
    await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
    assert.match(await text(program, '[data-testid="warmup-status"]'), /Warm-up time\d+s \/ 60s/)
    // A second click on start opens one recording.
    await program.evaluate(`(() => { const b = document.querySelector('[data-testid="warmup-start"]'); b.click(); b.click(); return true })()`)
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')

    const sessions = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    assert.equal(sessions.length, 1, 'one session was opened')
    const sessionId = sessions[0].id

    // About 30 s of the protocol, with a rating on the way.
    await program.waitForPage(`(() => { const [m, s] = document.querySelector('[data-testid="elapsed"]').textContent.split(':').map(Number); return m * 60 + s >= 15 })()`, '15 s of recording')
    await click(program, '[data-testid="feedback"]')
    await waitFor(program, '[data-testid="rpe-prompt"]', 'the rating prompt')
    await click(program, '[data-rpe="7"]')
    await screenshot(program, 'live-recording.png')
    while ((await elapsed(program)) < 30) await sleep(500)
    // The tiles show numbers in their ranges, and the chart has drawn the breaths.
    const tiles = await program.evaluate(`[...document.querySelectorAll('[data-testid="main-tiles"] [data-testid="metric-tile"]')].map((t) => [
      t.querySelector('[data-testid="metric-title"]').textContent.trim(), t.querySelector('[data-testid="metric-value"]').textContent.trim()])`)
    const value = (title) => Number(tiles.find(([t]) => t === title)?.[1].replace(/,/g, ''))
    assert.deepEqual(tiles.map(([t]) => t), ['RER', 'VO2', 'HR', 'Power'], JSON.stringify(tiles))
    assert.ok(value('RER') >= 0.6 && value('RER') <= 1.3, JSON.stringify(tiles))
    assert.ok(value('VO2') > 0 && value('VO2') < 7000, JSON.stringify(tiles))
    assert.ok(value('HR') >= 40 && value('HR') <= 220, JSON.stringify(tiles))
    assert.ok(value('Power') >= 0 && value('Power') <= 2000, JSON.stringify(tiles))
    const panelText = await text(program, '[data-testid="metrics-panel"]')
    assert.doesNotMatch(panelText, /NaN|undefined|Infinity/)
    assert.equal(await exists(program, '[data-testid="chart-waiting"]'), false)
    const drawn = await program.evaluate(`[...document.querySelectorAll('[data-testid="chart-series"] polyline')]
      .map((p) => p.getAttribute('points').trim().split(' ').length)`)
    assert.ok(drawn.some((n) => n >= 3), `chart polylines: ${JSON.stringify(drawn)}`)
    assert.ok((await program.evaluate(`document.querySelectorAll('[data-testid="left-tick"]').length`)) >= 2, 'value ticks drawn')
    const readingsBeforeStop = storedSession(program, sessionId).readings
    assert.ok(readingsBeforeStop >= 5, `readings stored while recording: ${readingsBeforeStop}`)

    await program.evaluate(`(() => { const b = document.querySelector('[data-testid="stop"]'); b.click(); b.click(); return true })()`)
    await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog')
    assert.match(await text(program, '[data-testid="saved-summary"]'), /^0 min, \d+ breaths$/)
    assert.match(await program.evaluate(`document.querySelector('[data-testid="saved-name"]').value`), /^Cycling — 00:3\d$/)
    await type(program, '[data-testid="saved-name"]', 'Ramp in the window')
    await type(program, '[data-testid="saved-notes"]', 'Legs felt fresh')
    await click(program, '[data-testid="saved-save"]')
    await program.waitForPage(`document.querySelector('[data-testid="session-saved"]') === null`, 'the saved dialog to close')
    assert.equal(await exists(program, '[data-testid="device-cards"]'), true)

    // The stored session: finished, with its readings, the rating and the protocol the page sent.
    const session = JSON.parse(await ok(program, 'get_session', { sessionId }))
    assert.equal(session.status, 'completed')
    assert.equal(session.name, 'Ramp in the window')
    assert.equal(session.description, 'Legs felt fresh')
    assert.equal(session.protocol, 'vo2max_ramp')
    const config = typeof session.protocolConfig === 'string' ? JSON.parse(session.protocolConfig) : session.protocolConfig
    assert.deepEqual(Object.keys(config), ['type', 'inputMode', 'stages'])
    assert.equal(config.inputMode, 'power')
    assert.deepEqual(
      config.stages.map((s) => [s.name, s.durationS, s.targetWatts]),
      [
        ['Rest baseline', 180, 0], ['Base', 180, 50],
        ...Array.from({ length: 10 }, (_, i) => [`${75 + 25 * i} W`, 60, 75 + 25 * i]),
        ['Cool-down', 300, 25],
      ],
    )
    const rpe = JSON.parse(session.rpeData)
    assert.equal(rpe.length, 1)
    assert.equal(rpe[0].value, 7)
    assert.equal(rpe[0].stageIndex, 0)
    assert.equal(rpe[0].stageName, 'Rest baseline')
    const stored = storedSession(program, sessionId)
    assert.ok(stored.readings >= readingsBeforeStop, `readings: ${stored.readings}`)
    assert.equal(stored.breaths, stored.readings)
    const only = JSON.parse(await ok(program, 'list_sessions', { personId: person.id }))
    assert.equal(only.length, 1, 'a double click opened no second session')
  } finally {
    await program.stop()
  }
})
