import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { setMusicEnvironment, sessionMusicLoaded, sessionMusicState } from '../music/sessionMusic'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol, type ProtocolConfig, type ProtocolType } from '../protocols/protocol'
import { FakeContext, fakeEnvironment, testManifest } from '../testing/fakeAudio'
import { fakeBackend } from '../testing/fakeBackend'
import { liveSession, resetLiveSessionState } from './liveSession'
import { addProtocolStage, canAddStageNow, canGoToCooldown, goToCooldown, protocolClock } from './protocolRunner'
import { applyPower } from './liveStreams'
import { closeSessionSaved, resetLiveSession, sessionSavedState, startPreview, startRecording, stopSession } from './sessionControl'

const T0 = 1_000_000
const SESSION_COMMANDS = {
  start_demo_preview: () => null,
  get_metabolic_mode: () => null,
  begin_recording: () => 'session-1',
  update_session_name: () => null,
  update_session_protocol_config: () => null,
  stop_live: () => null,
}

function backend(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({ ...SESSION_COMMANDS, ...extra })
}

const ramp = (extra: Partial<ProtocolConfig> = {}): ProtocolConfig => ({ ...buildProtocol('vo2max_ramp', DEFAULT_PROTOCOL_PARAMS), ...extra })

/** A recording of `config` started at T0 (the preview runs before it). */
async function record(config: ProtocolConfig | null) {
  const preview = startPreview('cycling', config)
  await vi.advanceTimersByTimeAsync(600)
  await preview
  vi.setSystemTime(T0)
  await startRecording()
  await sessionMusicLoaded()
}

/** Lets `ms` pass in one-second ticks. */
const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms)

let warnings: string[]

beforeEach(() => {
  vi.useFakeTimers({ now: T0 - 10_000 })
  Object.assign(deviceState, createDeviceState(), { spiroConnected: true, demoAnalyser: true })
  resetLiveSession()
  closeSessionSaved()
  warnings = []
  vi.spyOn(console, 'warn').mockImplementation((...args) => void warnings.push(args.join(' ')))
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(async () => {
  if (liveSession.sessionPhase !== 'idle') {
    backend()
    const stop = stopSession()
    await vi.advanceTimersByTimeAsync(10)
    await stop
  }
  resetLiveSessionState()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('stage timing', () => {
  it('moves from stage to stage on the tick and shows the elapsed seconds of the stage', async () => {
    backend()
    await record(ramp())
    await pass(179_000)
    expect([liveSession.currentStageIndex, liveSession.stageElapsedSeconds]).toEqual([0, 179])
    await pass(1_000)
    expect([liveSession.currentStageIndex, liveSession.stageElapsedSeconds]).toEqual([1, 0])
    await pass(181_000)
    expect([liveSession.currentStageIndex, liveSession.stageElapsedSeconds]).toEqual([2, 1])
  })

  it('shows the rating cue of a 60-s ramp stage at its 40th second, once', async () => {
    backend()
    await record(ramp())
    await pass(360_000)
    liveSession.rpeCue = null // the earlier stages' cues, answered
    await pass(39_000)
    expect(liveSession.rpeCue).toBeNull()
    await pass(1_000)
    expect(liveSession.rpeCue).toEqual({ stageIndex: 2, stageName: '75 W' })
    liveSession.rpeCue = null
    await pass(5_000)
    expect(liveSession.rpeCue).toBeNull()
  })

  it('adds a stage during the last ramp stage before the cool-down and stores the configuration', async () => {
    const fake = backend()
    await record(ramp())
    await pass(720_000 + 5_000)
    expect(liveSession.currentStageIndex).toBe(8)
    expect(canAddStageNow()).toBe(true)
    expect(addProtocolStage()).toBe(true)
    const names = liveSession.protocol!.stages.map((s) => s.name)
    expect(names.slice(-3)).toEqual(['225 W', '250 W', 'Cool-down'])
    const stored = fake.calls.filter(([name]) => name === 'update_session_protocol_config')
    expect(stored).toHaveLength(1)
    expect(stored[0][1].sessionId).toBe('session-1')
    expect(JSON.parse(stored[0][1].protocolConfig as string).stages).toHaveLength(11)
    // The added stage runs after the current one, then the cool-down.
    await pass(60_000)
    expect(liveSession.currentStageIndex).toBe(9)
    await pass(60_000)
    expect(liveSession.protocol!.stages[liveSession.currentStageIndex].name).toBe('Cool-down')
    expect(canAddStageNow()).toBe(false)
    expect(addProtocolStage()).toBe(false)
  })

  it('jumps to the cool-down, storing the jump with its fraction of a second', async () => {
    const fake = backend()
    await record(ramp())
    await pass(95_000)
    vi.setSystemTime(T0 + 95_500)
    expect(canGoToCooldown()).toBe(true)
    expect(goToCooldown()).toBe(true)
    expect(liveSession.currentStageIndex).toBe(9)
    expect(liveSession.protocol!.jumps).toEqual([{ atS: 95.5, toIndex: 9 }])
    const [, args] = fake.calls.filter(([name]) => name === 'update_session_protocol_config').pop()!
    expect(JSON.parse(args.protocolConfig as string).jumps).toEqual([{ atS: 95.5, toIndex: 9 }])
    expect(liveSession.rpeCue).toEqual({ stageIndex: 0, stageName: 'Rest baseline' })
    expect(canGoToCooldown()).toBe(false)
    expect(goToCooldown()).toBe(false)
  })

  it('only logs a configuration that cannot be stored', async () => {
    backend({ update_session_protocol_config: () => Promise.reject('disk full') })
    await record(ramp())
    goToCooldown()
    await pass(0)
    expect(warnings).toContain('[Session] Failed to persist protocol: disk full')
    expect(liveSession.currentStageIndex).toBe(9)
  })

  it('keeps no clock without a protocol', async () => {
    backend()
    await record(null)
    expect(protocolClock()).toBeNull()
    expect(canGoToCooldown()).toBe(false)
  })
})

describe('trainer targets', () => {
  it('sends each stage target; a refused target is logged and the runner goes on', async () => {
    deviceState.ftmsAvailable = true
    const fake = backend({ stop_trainer_control: () => null }) // the target commands are refused
    await record(ramp())
    await pass(360_000)
    expect(liveSession.currentStageIndex).toBe(2)
    const targets = fake.calls.filter(([name]) => name === 'set_trainer_target_power').map(([, a]) => a.watts)
    // Preview, recording start, then each stage change.
    expect(targets).toEqual([0, 0, 50, 75])
    expect(warnings.filter((w) => w.startsWith('[FTMS] Failed to set target power: Command set_trainer_target_power is not available yet'))).toHaveLength(4)
    goToCooldown()
    expect(fake.calls.at(-1)).toEqual(['set_trainer_target_power', { watts: 25 }])
  })

  it('goes on while a silent trainer holds each target command for 1.5 s', async () => {
    deviceState.ftmsAvailable = true
    const fake = backend({
      // A trainer that never answers: the back end waits 1.5 s for it, then counts the target as set.
      set_trainer_target_power: () => new Promise((resolve) => setTimeout(() => resolve(null), 1500)),
      stop_trainer_control: () => null,
    })
    await record(ramp())
    await pass(360_000)
    expect(liveSession.currentStageIndex).toBe(2)
    const targets = fake.calls.filter(([name]) => name === 'set_trainer_target_power').map(([, a]) => a.watts)
    expect(targets).toEqual([0, 0, 50, 75])
    await pass(1_500) // the answer to the last one
    expect(warnings.filter((w) => w.startsWith('[FTMS]'))).toEqual([])
  })

  it('rides free on a stage without a power target', async () => {
    deviceState.ftmsAvailable = true
    const fake = backend({ set_trainer_free_ride: () => null })
    await record(buildProtocol('rmr', DEFAULT_PROTOCOL_PARAMS))
    expect(fake.names().filter((n) => n.startsWith('set_trainer'))).toEqual(['set_trainer_free_ride', 'set_trainer_free_ride'])
  })

  it('sends no trainer command at all without a trainer that takes a target', async () => {
    const fake = backend()
    await record(ramp())
    await pass(400_000)
    goToCooldown()
    backend()
    await stopSession()
    expect(fake.names().filter((n) => n.includes('trainer'))).toEqual([])
  })
})

describe('cadence watch', () => {
  const power = (rpm: number | null) => applyPower({ powerWatts: 100, cadenceRpm: rpm })

  it.each<[string, ProtocolType, boolean, (number | null)[], boolean]>([
    ['trips 5 s after the last good cadence in a work stage', 'vo2max_ramp', true, [90, 30, 0, null], true],
    ['never before the rider once pedalled at 60 rpm', 'vo2max_ramp', true, [59, 30, 0, 0], false],
    ['not without target-power control', 'vo2max_ramp', false, [90, 0, 0, 0], false],
    ['not for a protocol without the watch', 'efficiency', true, [90, 0, 0, 0], false],
  ])('%s', async (_, type, ftms, cadences, trips) => {
    deviceState.ftmsAvailable = ftms
    backend({ set_trainer_target_power: () => null, stop_trainer_control: () => null })
    const config = buildProtocol(type, DEFAULT_PROTOCOL_PARAMS)
    await record(config)
    // Into the first work stage (Base at 180 s for the ramp, the warm-up at once for efficiency).
    if (type === 'vo2max_ramp') await pass(180_000)
    const stage = liveSession.currentStageIndex
    for (const rpm of cadences) {
      power(rpm)
      await pass(1_000)
    }
    await pass(1_500)
    expect(liveSession.currentStageIndex !== stage).toBe(trips)
    expect(liveSession.protocolNotice).toBe(trips ? 'runner.notice.cadence_abort' : null)
    if (trips) {
      expect(liveSession.protocol!.stages[liveSession.currentStageIndex].name).toBe('Cool-down')
      // In the cool-down it does not trip again.
      await pass(10_000)
      expect(liveSession.protocol!.jumps).toHaveLength(1)
    }
  })
})

describe('session music', () => {
  function musicEnv(manifest = testManifest()) {
    const ctx = new FakeContext()
    const wall = {
      get now() {
        return Date.now()
      },
    }
    const { env, requested } = fakeEnvironment(ctx, wall, manifest)
    setMusicEnvironment(env)
    return { ctx, requested }
  }

  it('plays the first stage at the recording start and the closing clip at the stop', async () => {
    const { ctx } = musicEnv()
    backend()
    await record(ramp({ musicStyle: 'liquid' }))
    expect(sessionMusicState).toEqual({ active: true, muted: false })
    expect(ctx.of('rest')).toHaveLength(1)
    await pass(175_000)
    // The blend into Base is planned within 2 bars + 3 s of the boundary.
    expect(ctx.of('l1')).toHaveLength(1)
    const stop = stopSession()
    expect(ctx.of('finish')).toHaveLength(1)
    await stop
    expect(sessionMusicState.active).toBe(false)
  })

  it.each([
    ['a free session', null],
    ['the resting-rate protocol', { ...buildProtocol('rmr', DEFAULT_PROTOCOL_PARAMS), musicStyle: 'liquid' }],
    ['a style that is not offered', ramp({ musicStyle: 'polka' })],
  ])('never loads music for %s', async (_, config) => {
    const { requested } = musicEnv()
    backend()
    await record(config)
    expect(requested).toEqual([])
    expect(sessionMusicState.active).toBe(false)
  })

  it('records without music when a clip is missing, with a warning', async () => {
    const manifest = testManifest()
    manifest.styles!.liquid!.clips.fill!.file = 'liquid/gone.mp3'
    const { ctx } = musicEnv(manifest)
    backend()
    await record(ramp({ musicStyle: 'liquid' }))
    await pass(2_000)
    expect(warnings).toContain('[Music] Failed to load liquid: /music/sessions/liquid/gone.mp3: status 404')
    expect(liveSession.isRecording).toBe(true)
    expect(sessionMusicState.active).toBe(false)
    expect(ctx.sources).toHaveLength(0)
    expect(ctx.closed).toBe(1)
  })
})

describe('changes while the music blends into the next stage', () => {
  // The audio clock runs with the wall clock here, so the blend planned two
  // bars before a boundary has begun when the change comes 1.5 s before it.
  // The stand-in refuses automation inside a running blend as the browser does.
  const BOUNDARY_INTO_BASE = 180_000
  const BOUNDARY_INTO_COOLDOWN = 780_000

  function musicFollowingTheClock() {
    const ctx = new FakeContext()
    const origin = T0 - 10_000
    Object.defineProperty(ctx, 'currentTime', { get: () => (Date.now() - origin) / 1000 })
    const wall = {
      get now() {
        return Date.now()
      },
    }
    setMusicEnvironment(fakeEnvironment(ctx, wall).env)
    const ctxAt = (wallMs: number) => (wallMs - origin) / 1000
    return { ctx, ctxAt }
  }

  async function recordUntil(msBeforeBoundary: number, boundaryMs: number) {
    deviceState.ftmsAvailable = true
    const fake = backend({ set_trainer_target_power: () => null, stop_trainer_control: () => null })
    const music = musicFollowingTheClock()
    await record(ramp({ musicStyle: 'liquid' }))
    await pass(boundaryMs - msBeforeBoundary)
    const blended = music.ctx.sources.find((s) => s.gain.gain.events.some((e) => e[0] === 'curve' && (e[1] as number[])[0] === 0))
    expect(blended, 'a blend has begun').toBeDefined()
    return { fake, ...music }
  }

  const musicWarnings = () => warnings.filter((w) => w.includes('[Music]'))

  it('a Stop ends the recording: trainer released, session stopped, saved dialog, closing clip', async () => {
    const { fake, ctx } = await recordUntil(1_500, BOUNDARY_INTO_BASE)
    const stop = stopSession()
    await pass(10)
    await stop
    expect(fake.names()).toEqual(expect.arrayContaining(['stop_trainer_control', 'stop_live']))
    expect(sessionSavedState.show).toBe(true)
    expect(liveSession.sessionPhase).toBe('idle')
    expect(ctx.of('finish')).toHaveLength(1)
    expect(musicWarnings()).toEqual([])
  })

  it('a jump to the cool-down plays the cool-down loop and drives the trainer', async () => {
    const { fake, ctx } = await recordUntil(1_500, BOUNDARY_INTO_BASE)
    expect(goToCooldown()).toBe(true)
    expect(liveSession.protocol!.stages[liveSession.currentStageIndex].name).toBe('Cool-down')
    expect(ctx.of('cooldown')).toHaveLength(1)
    expect(fake.calls.at(-1)).toEqual(['set_trainer_target_power', { watts: 25 }])
    expect(musicWarnings()).toEqual([])
  })

  it('a cadence drop ends the ramp into the cool-down and says so', async () => {
    // The last good cadence 5 s before the drop is noticed, 1.5 s before the cool-down.
    const { ctx } = await recordUntil(6_500, BOUNDARY_INTO_COOLDOWN)
    applyPower({ powerWatts: 250, cadenceRpm: 90 })
    await pass(5_000)
    applyPower({ powerWatts: 40, cadenceRpm: 0 })
    expect(liveSession.protocolNotice).toBe('runner.notice.cadence_abort')
    expect(liveSession.protocol!.stages[liveSession.currentStageIndex].name).toBe('Cool-down')
    // The loop blending in and the one started by the jump.
    expect(ctx.of('cooldown')).toHaveLength(2)
    expect(musicWarnings()).toEqual([])
  })

  it('an added stage plays its own level after the boundary, not the cool-down', async () => {
    const { ctx, ctxAt } = await recordUntil(1_500, BOUNDARY_INTO_COOLDOWN)
    expect(addProtocolStage()).toBe(true)
    await pass(2_000)
    expect(liveSession.protocol!.stages[liveSession.currentStageIndex].name).toBe('250 W')
    const next = ctx.of('l4').at(-1)!
    expect(next.starts[0][0]).toBeCloseTo(ctxAt(T0 + BOUNDARY_INTO_COOLDOWN), 6)
    // The cool-down loop that was blending in is faded out at the fill.
    const cooldown = ctx.of('cooldown')[0].gain.gain.events
    expect(cooldown.at(-1)![0]).toBe('ramp')
    expect(cooldown.at(-1)![1]).toBe(0)
    expect(musicWarnings()).toEqual([])
  })
})
