import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { logger } from '../ground/logger'
import { liveSession } from '../live/liveSession'
import { resetLiveSession } from '../live/sessionControl'
import type { MusicManifest } from '../music/engine'
import type { ProtocolConfig, ProtocolJump, ProtocolStage } from '../protocols/protocol'
import { emptyReading } from '../testing/edfCases'
import { BAR_S, FakeContext, fakeEnvironment, testManifest } from '../testing/fakeAudio'
import { createReplay } from './replay'
import { ReplayMusic, createReplayMusic, replayMusicStyle } from './replayMusic'
import { stageAtSecond } from '../protocols/stageAt'

const stage = (name: string, targetWatts: number): ProtocolStage => ({ name, durationS: 60, targetWatts, instructions: '' })
// Rest, two work stages (clips l1 and l3) and the cool-down, a minute each.
const STAGES = [stage('Warm-up', 0), stage('100W', 100), stage('200W', 200), stage('Cool-down', 50)]
const CONFIG: ProtocolConfig = { type: 'vo2max_ramp', inputMode: 'power', stages: STAGES, musicStyle: 'liquid' }
// A breath every 5 s up to second 200 (in the cool-down).
const READINGS = Array.from({ length: 41 }, (_, i) => emptyReading(i * 5, { vo2MlMin: 1000 + i }))
const FINISH_S = (2 * 66207) / 48000

const T0 = 1_000_000
let ctx: FakeContext

/** The audio clock runs with the faked wall clock, from 0 at T0. */
function setup(manifest: MusicManifest | null = testManifest()) {
  ctx = new FakeContext()
  Object.defineProperty(ctx, 'currentTime', { get: () => (Date.now() - T0) / 1000 })
  const wall = {
    get now() {
      return Date.now()
    },
  }
  const { env, requested } = fakeEnvironment(ctx, wall, manifest)
  const music = createReplayMusic(env)
  const replay = createReplay(undefined, music)
  music.setConfig(CONFIG)
  replay.load(READINGS)
  return { music, replay, requested }
}

const at = (second: number) => READINGS.findIndex((r) => r.second === second)
const seconds = (ms: number) => vi.advanceTimersByTimeAsync(ms)
const startTimes = (clip: string) => ctx.of(clip).map((s) => s.starts[0][0] as number)

beforeEach(() => {
  vi.useFakeTimers({ now: T0 })
  resetLiveSession()
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('the replay music', () => {
  it('plays the stage at the replayed second and switches at the stage boundary, with the countdown fill', async () => {
    const { music, replay } = setup()
    replay.seek(at(90))
    replay.play()
    await music.loaded()
    expect(ctx.sources).toHaveLength(0)
    await seconds(1000)
    // Second 91 is in the first work stage: its loop starts now.
    expect(startTimes('l1')).toEqual([1])
    await seconds(25_000)
    // Second 120 (the next stage) is 30 s after the start at second 90; the fill counts one bar down to it.
    expect(startTimes('l3')).toEqual([30])
    expect(startTimes('fill')[0]).toBeCloseTo(30 - BAR_S, 9)
  })

  it('pausing silences every voice; playing again from another second starts that stage at once', async () => {
    const { music, replay } = setup()
    replay.seek(at(90))
    replay.play()
    await music.loaded()
    await seconds(2000)
    replay.pause()
    const [l1] = ctx.of('l1')
    expect(l1.gain.gain.events.at(-1)).toEqual(['ramp', 0, 2.05])
    expect(l1.stops).toHaveLength(1)
    expect(l1.stops[0]).toBeCloseTo(2.06, 9)

    await seconds(5000)
    replay.seek(at(150))
    replay.play()
    expect(startTimes('l3')).toEqual([7])
    expect(replay.state.playing).toBe(true)
  })

  it('the last breath ends the music with its closing clip, which then closes the audio context', async () => {
    const { music, replay } = setup()
    replay.seek(at(190))
    replay.play()
    await music.loaded()
    await seconds(10_000)
    expect([replay.state.playing, replay.state.position]).toEqual([false, READINGS.length - 1])
    const [cooldown] = ctx.of('cooldown')
    const [finish] = ctx.of('finish')
    expect(finish.starts).toEqual([[10, 0, FINISH_S]])
    expect(cooldown.gain.gain.events.at(-1)).toEqual(['ramp', 0, 10.3])
    // The pause that follows the end leaves the closing clip alone.
    expect(finish.stops).toEqual([])
    expect(ctx.closed).toBe(0)
    await seconds((FINISH_S + 0.3 + 1) * 1000)
    expect(ctx.closed).toBe(1)
  })

  it('the toggle mutes the playing music, and a player made later starts muted', async () => {
    const { music, replay } = setup()
    music.toggleMute()
    replay.seek(at(0))
    replay.play()
    await music.loaded()
    await seconds(1000)
    const master = ctx.gains[0].gain
    expect(master.events.at(-1)).toEqual(['ramp', 0, 1.05])
    music.toggleMute()
    expect([music.state.muted, master.events.at(-1)]).toEqual([false, ['ramp', 0.8, 1.05]])
  })

  it('a failed load is logged and the replay goes on without music', async () => {
    const warn = vi.spyOn(logger, 'warn').mockImplementation(() => undefined)
    const { music, replay } = setup(null)
    replay.seek(at(0))
    replay.play()
    await music.loaded()
    await seconds(300_000)
    expect(warn).toHaveBeenCalledWith('[Music] Replay: failed to load liquid: /music/sessions/manifest.json: status 404')
    expect([replay.state.playing, liveSession.breathCount, ctx.sources.length]).toEqual([false, READINGS.length, 0])
  })

  it('a configuration without a music style loads nothing', async () => {
    const { music, replay, requested } = setup()
    music.setConfig({ ...CONFIG, type: 'rmr' })
    replay.seek(at(0))
    replay.play()
    await seconds(5000)
    expect([music.state.style, requested]).toEqual([null, []])
  })

  it('disposing closes the engine, also one whose load completes afterwards', async () => {
    const { music, replay } = setup()
    replay.seek(at(0))
    replay.play()
    const load = music.loaded()
    music.dispose()
    await load
    await seconds(3000)
    expect([ctx.closed, ctx.sources.length]).toEqual([1, 0])

    const loadedFirst = setup()
    loadedFirst.replay.seek(at(0))
    loadedFirst.replay.play()
    await loadedFirst.music.loaded()
    await seconds(1000)
    loadedFirst.music.dispose()
    expect(ctx.closed).toBe(1)
  })

  it('a new configuration disposes the player', async () => {
    const { music, replay } = setup()
    replay.seek(at(0))
    replay.play()
    await music.loaded()
    music.setConfig({ ...CONFIG })
    expect(ctx.closed).toBe(1)
  })
})

describe('the style a stored configuration replays with', () => {
  it.each<[string, ProtocolConfig | null, string | null]>([
    ['a protocol with a known style', CONFIG, 'liquid'],
    ['a free session', null, null],
    ['the resting-rate protocol', { ...CONFIG, type: 'rmr' }, null],
    ['an unknown style', { ...CONFIG, musicStyle: 'polka' }, null],
    ['no style', { ...CONFIG, musicStyle: undefined }, null],
    ['no stages', { ...CONFIG, stages: [] }, null],
  ])('%s', (_, config, style) => {
    expect(replayMusicStyle(config)).toBe(style)
  })
})

describe('the stage at a second', () => {
  const jump = (atS: number, toIndex: number): ProtocolJump => ({ atS, toIndex })
  it.each<[string, ProtocolJump[], number, { index: number; startS: number } | null]>([
    ['the first stage from 0', [], 0, { index: 0, startS: 0 }],
    ['still the first stage just before its end', [], 59.9, { index: 0, startS: 0 }],
    ['the next stage at the boundary', [], 60, { index: 1, startS: 60 }],
    ['the last stage runs on past its end', [], 500, { index: 3, startS: 180 }],
    ['before a jump', [jump(100, 2)], 99, { index: 1, startS: 60 }],
    ['a jump ahead starts the stage at the jump', [jump(100, 2)], 100, { index: 2, startS: 100 }],
    ['after a jump the stages follow on from it', [jump(100, 2)], 170, { index: 3, startS: 160 }],
    ['jumps are taken in time order', [jump(130, 0), jump(100, 2)], 135, { index: 0, startS: 130 }],
    ['a jump beyond the stages lands on the last', [jump(30, 9)], 40, { index: 3, startS: 30 }],
    ['a jump back from the last stage after its end', [jump(300, 1)], 310, { index: 1, startS: 300 }],
  ])('%s', (_, jumps, s, expected) => {
    expect(stageAtSecond(STAGES, jumps, s)).toEqual(expected)
  })

  it('is none without stages', () => {
    expect(stageAtSecond([], [], 10)).toBeNull()
  })
})

describe('ReplayMusic', () => {
  it('follows the recorded jumps', async () => {
    ctx = new FakeContext()
    const wall = { now: T0 }
    const player = new ReplayMusic('liquid', { stages: STAGES, jumps: [{ atS: 70, toIndex: 3 }] }, fakeEnvironment(ctx, wall).env)
    player.play(80)
    await player.loaded()
    player.tick(81)
    expect([ctx.of('cooldown').length, ctx.of('l1').length]).toEqual([1, 0])
  })
})
