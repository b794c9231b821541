import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, waitFor, waitForText } from '../lib/page.mjs'
import { ok } from '../lib/recording.mjs'
import { connectDemo, reloadToDashboard } from '../lib/dashboard.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Watches the page's audio graph from outside: every buffer source started
// (its clip's length, the context's state and time) and each context's first
// gain, which the music engine makes its master gain.
const WATCH_AUDIO = `(() => {
  const seen = (window.__audio = { starts: [], masters: [] })
  const start = AudioBufferSourceNode.prototype.start
  AudioBufferSourceNode.prototype.start = function (...args) {
    seen.starts.push({ at: args[0] ?? 0, length: this.buffer?.duration ?? null, state: this.context.state, now: this.context.currentTime })
    return start.apply(this, args)
  }
  const createGain = BaseAudioContext.prototype.createGain
  BaseAudioContext.prototype.createGain = function () {
    const gain = createGain.call(this)
    if (!seen.masters.some((m) => m.context === this)) seen.masters.push({ context: this, gain })
    return gain
  }
  return true
})()`

const audio = (program, expression) => program.evaluate(`(() => { const a = window.__audio; return ${expression} })()`)

test('a demo recording with music plays its clips without a click, mutes, and ends with the closing clip', async () => {
  const program = await new Program().start()
  const messages = []
  program.cdp.Runtime.on('consoleAPICalled', ({ type, args }) => messages.push(`${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`))
  try {
    const person = JSON.parse(await ok(program, 'create_person', { name: 'E2E Runner', weightKg: 70, primarySport: 'running', units: 'metric' }))
    await ok(program, 'set_active_person', { personId: person.id })
    await acceptTerms(program)
    await reloadToDashboard(program)
    await program.evaluate(WATCH_AUDIO)

    await connectDemo(program, 'spiro', 'demo-spiro')
    await waitFor(program, '[data-testid="start-session"]', 'Start Session')
    await click(program, '[data-testid="start-session"]')
    await click(program, '[data-activity="running"]')
    await click(program, '[data-protocol="vo2max_run_ramp"]')
    await click(program, '[data-music="liquid"]')
    await click(program, '[data-testid="start-confirm"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
    // The clips load during the preview; nothing plays yet.
    await sleep(3000)
    assert.equal(await audio(program, 'a.starts.length'), 0)
    assert.equal(await audio(program, 'a.masters.length'), 1, 'one audio context for the music')

    await click(program, '[data-testid="start-recording"]')
    await waitFor(program, '[data-testid="warmup-dialog"]', 'the warm-up dialog')
    await click(program, '[data-testid="warmup-start"]')
    await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
    await program.waitForPage('window.__audio.starts.length >= 1', 'the first clip to start')
    const [first] = await audio(program, 'a.starts')
    // The warm-up stage plays a work loop of 8 bars, as long as its frames say.
    assert.ok(Math.abs(first.length - 529656 / 48000) < 0.05, JSON.stringify(first))
    const time0 = await audio(program, 'a.masters[0].context.currentTime')
    await sleep(1500)
    const state = await audio(program, '({ state: a.masters[0].context.state, time: a.masters[0].context.currentTime, rate: a.masters[0].context.sampleRate })')
    assert.equal(state.state, 'running', 'the context runs without a click')
    assert.ok(state.time > time0, `the audio clock moves: ${time0} -> ${state.time}`)
    assert.equal(state.rate, 48000)

    // Muting ramps the master out within 0.05 s; unmuting brings it back.
    // Gains are single-precision floats.
    assert.ok(Math.abs((await audio(program, 'a.masters[0].gain.gain.value')) - 0.8) < 1e-6)
    await click(program, '[data-testid="music-mute"]')
    await program.waitForPage(`document.querySelector('[data-testid="music-mute"]').dataset.muted === 'true'`, 'the mute toggle')
    await program.waitForPage('window.__audio.masters[0].gain.gain.value === 0', 'the music muted')
    await click(program, '[data-testid="music-mute"]')
    await program.waitForPage('Math.abs(window.__audio.masters[0].gain.gain.value - 0.8) < 1e-6', 'the music back')

    // Stop: the closing clip (2 bars) plays once.
    await click(program, '[data-testid="stop"]')
    await waitFor(program, '[data-testid="session-saved"]', 'the saved dialog')
    const lengths = await audio(program, 'a.starts.map((s) => s.length)')
    assert.ok(Math.abs(lengths.at(-1) - 132414 / 48000) < 0.05, JSON.stringify(lengths))
    await program.waitForPage(`window.__audio.masters[0].context.state === 'closed'`, 'the music to close itself')

    const problems = messages.filter((m) => m.startsWith('error') || m.includes('[Music]'))
    assert.deepEqual(problems, [], 'no error, and no warning of the music, in the console')
  } finally {
    await program.stop()
  }
})
