import { afterEach, describe, expect, it, vi } from 'vitest'
import { BAR_S, FakeContext, fakeEnvironment, testManifest, type FakeSource } from '../testing/fakeAudio'
import { MusicEngine } from './engine'

const LOOP_S = 529656 / 48000
const FILL_S = 66207 / 48000
const FINISH_S = 132414 / 48000

async function loaded(now = 100) {
  const ctx = new FakeContext()
  ctx.currentTime = now
  const wall = { now: 1_000_000 }
  const { env } = fakeEnvironment(ctx, wall)
  const engine = await MusicEngine.load('liquid', 0.8, env)
  return { ctx, wall, engine }
}

const events = (s: FakeSource) => s.gain.gain.events

afterEach(() => vi.useRealTimers())

describe('MusicEngine.load', () => {
  it('reads the manifest and the eight clips, and sets the master gain to the volume', async () => {
    const ctx = new FakeContext()
    const { env, requested } = fakeEnvironment(ctx, { now: 0 })
    await MusicEngine.load('liquid', 0.5, env)
    expect(requested).toEqual([
      '/music/sessions/manifest.json',
      ...['rest', 'l1', 'l2', 'l3', 'l4', 'cooldown', 'fill', 'finish'].map((id) => `/music/sessions/liquid/${id}.m4a`),
    ])
    expect(ctx.gains[0].gain.value).toBe(0.5)
    expect(ctx.gains[0].connections).toEqual([ctx.destination])
  })

  const withFile = (id: string, file: string) => {
    const m = testManifest()
    m.styles!.liquid!.clips[id]!.file = file
    return m
  }
  it.each([
    ['an unknown style', 'jazz', testManifest(), 'unknown music style jazz'],
    ['a missing manifest', 'liquid', null, '/music/sessions/manifest.json: status 404'],
    ['a missing clip', 'liquid', withFile('l2', 'liquid/gone.mp3'), '/music/sessions/liquid/gone.mp3: status 404'],
    ['an undecodable clip', 'liquid', withFile('l3', 'liquid/bad.m4a'), 'Unable to decode audio data'],
  ])('fails for %s and closes its context', async (_, style, manifest, message) => {
    const ctx = new FakeContext()
    const { env } = fakeEnvironment(ctx, { now: 0 }, manifest)
    await expect(MusicEngine.load(style, 0.8, env)).rejects.toThrow(message)
    expect(ctx.closed).toBe(1)
  })
})

describe('MusicEngine voices', () => {
  it('starts a loop at the wall time given, over frames/sampleRate, fading in over 4 ms', async () => {
    const { ctx, engine } = await loaded()
    engine.apply([{ type: 'start', clip: 'rest', atMs: 1_000_500, fadeS: 0 }])
    const [src] = ctx.of('rest')
    expect(src.loop).toBe(true)
    expect([src.loopStart, src.loopEnd]).toEqual([0, LOOP_S])
    expect(src.starts).toEqual([[100.5, 0]])
    expect(events(src)).toEqual([['set', 0, 100.5], ['ramp', 1, 100.504]])
    expect(src.gain.connections).toEqual([ctx.gains[0]])
  })

  it('maps a wall time in the past to now', async () => {
    const { ctx, engine } = await loaded()
    engine.apply([{ type: 'start', clip: 'l1', atMs: 999_000, fadeS: 0 }])
    expect(ctx.of('l1')[0].starts).toEqual([[100, 0]])
  })

  it('crossfades a start with a fade: the new voice from 0 to 1, the old one from 1 to 0', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l4', 100, 0)
    engine.start('cooldown', 110, 1.5)
    const [old] = ctx.of('l4')
    const [cool] = ctx.of('cooldown')
    expect(events(cool)).toEqual([['set', 0, 110], ['ramp', 1, 111.5]])
    expect(events(old).slice(2)).toEqual([['hold', 110], ['ramp', 0, 111.5]])
    // The old voice is stopped by the first apply after 110 + 1.5 + 0.05.
    ctx.currentTime = 111.5
    engine.apply([])
    expect(old.stops).toEqual([])
    ctx.currentTime = 111.56
    engine.apply([])
    expect(old.stops).toEqual([undefined])
    expect(old.disconnected).toBe(true)
  })

  it('plays a fill one bar before the boundary and switches at full gain on it', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l1', 100, 0)
    engine.schedule('l2', 110, 110 - BAR_S, null, 0.08)
    const [l1] = ctx.of('l1')
    const [fill] = ctx.of('fill')
    const [l2] = ctx.of('l2')
    expect(fill.starts).toEqual([[110 - BAR_S, 0, FILL_S]])
    expect(events(fill)).toEqual([
      ['set', 0, 110 - BAR_S],
      ['ramp', 1, 110 - BAR_S + 0.004],
      ['set', 1, 110 - BAR_S + FILL_S - 0.004],
      ['ramp', 0, 110 - BAR_S + FILL_S],
    ])
    expect(events(l1).slice(2)).toEqual([['hold', 110 - BAR_S], ['ramp', 0, 110 - BAR_S + 0.02]])
    expect(l2.starts).toEqual([[110, 0]])
    expect(events(l2)).toEqual([['set', 0, 110], ['ramp', 1, 110.004]])
  })

  it('switches with the given fade at the boundary when there is no fill', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l2', 100, 0)
    engine.schedule('l1', 110, null, null, 0.08)
    const [l2] = ctx.of('l2')
    const [l1] = ctx.of('l1')
    expect(l1.starts).toEqual([[110, 0]])
    expect(events(l1)).toEqual([['set', 0, 110], ['ramp', 1, 110.08]])
    expect(events(l2).slice(2)).toEqual([['hold', 110], ['ramp', 0, 110.08]])
  })

  it('blends in phase over two bars while the old loop falls over three', async () => {
    const { ctx, engine } = await loaded()
    engine.start('rest', 100, 0)
    const blendT = 130
    const boundaryT = blendT + 2 * BAR_S
    engine.schedule('l1', boundaryT, null, blendT, 0.08)
    const [rest] = ctx.of('rest')
    const [l1] = ctx.of('l1')
    expect(l1.starts[0][0]).toBe(blendT)
    expect(l1.starts[0][1]).toBeCloseTo((blendT - 100) % LOOP_S, 9)
    const up = events(l1).find((e) => e[0] === 'curve')!
    const down = events(rest).find((e) => e[0] === 'curve')!
    expect(up[2]).toBe(blendT)
    expect(up[3]).toBeCloseTo(2 * BAR_S, 12)
    expect(down.slice(2)[0]).toBe(blendT)
    expect(down[3]).toBeCloseTo(3 * BAR_S, 12)
    const rising = up[1] as number[]
    const falling = down[1] as number[]
    expect(rising).toHaveLength(256)
    expect([rising[0], rising[255]]).toEqual([0, 1])
    expect(rising[128]).toBeCloseTo(Math.sin((Math.PI / 2) * (128 / 255)), 6)
    expect(falling[0]).toBe(1)
    expect(falling[255]).toBeCloseTo(0, 6)
    // Equal power all along.
    expect(rising[100] ** 2 + falling[100] ** 2).toBeCloseTo(1, 6)
  })

  it('cancel before the boundary undoes the plan: the old loop plays on at full gain', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l1', 100, 0)
    engine.schedule('l2', 110, 110 - BAR_S, null, 0.08)
    ctx.currentTime = 105
    engine.cancel()
    const [l1] = ctx.of('l1')
    const [fill] = ctx.of('fill')
    const [l2] = ctx.of('l2')
    expect(l2.stops).toEqual([undefined])
    expect(l2.disconnected).toBe(true)
    expect(fill.stops).toEqual([undefined])
    expect(events(l1).slice(-2)).toEqual([['cancel', 105], ['set', 1, 105]])
    // It is no longer on the list to be stopped after the fill...
    ctx.currentTime = 108.7
    engine.apply([])
    expect(l1.stops).toEqual([])
    // ...and it is current again: a jump fades it out.
    engine.start('cooldown', 108.7, 1.5)
    expect(events(l1).slice(-2)).toEqual([['hold', 108.7], ['ramp', 0, 110.2]])
  })

  it('cancel after the blend began leaves the transition to finish', async () => {
    const { ctx, engine } = await loaded()
    engine.start('rest', 100, 0)
    engine.schedule('l1', 130 + 2 * BAR_S, null, 130, 0.08)
    ctx.currentTime = 131
    engine.cancel()
    const [l1] = ctx.of('l1')
    expect(l1.stops).toEqual([])
    engine.start('l2', 131, 0.08)
    // The blended-in voice is the one faded out by the next start.
    expect(events(l1).slice(-2)).toEqual([['hold', 131], ['ramp', 0, 131.08]])
  })

  describe('a change while a blend runs', () => {
    // "rest" blends into "l1" from 130 s to the boundary; at 131 s the session
    // stops, jumps to the cool-down or pauses. The engine refuses any event
    // inside a running curve, so the fade must first end the curve where it is.
    const changes: [string, (engine: MusicEngine, wallNow: number) => void, number][] = [
      ['the stop', (engine) => engine.apply([{ type: 'cancel' }, { type: 'finish', fadeS: 0.3 }]), 131.3],
      ['a jump to the cool-down', (engine, wallNow) => engine.apply([{ type: 'cancel' }, { type: 'start', clip: 'cooldown', atMs: wallNow, fadeS: 1.5 }]), 132.5],
      ['a pause', (engine) => engine.halt(), 131.05],
    ]
    async function blending(withHold: boolean) {
      const { ctx, wall, engine } = await loaded()
      engine.start('rest', 100, 0)
      engine.schedule('l1', 130 + 2 * BAR_S, null, 130, 0.08)
      const [l1] = ctx.of('l1')
      if (!withHold) Object.assign(l1.gain.gain, { cancelAndHoldAtTime: undefined })
      ctx.currentTime = 131
      wall.now += 31_000
      l1.gain.gain.value = 0.6
      return { ctx, wall, engine, l1 }
    }

    it.each(changes)('%s fades the blended-in voice out from the level it has reached', async (_, change, silentAt) => {
      const { wall, engine, l1 } = await blending(true)
      expect(() => change(engine, wall.now)).not.toThrow()
      expect(events(l1).slice(-2)).toEqual([['hold', 131], ['ramp', 0, silentAt]])
    })

    it.each(changes)('%s works where the engine cannot cancel and hold', async (_, change, silentAt) => {
      const { wall, engine, l1 } = await blending(false)
      expect(() => change(engine, wall.now)).not.toThrow()
      expect(events(l1).slice(-3)).toEqual([['cancel', 131], ['set', 0.6, 131], ['ramp', 0, silentAt]])
    })
  })

  it('finishes with the closing clip and disposes itself when it ends, or after its length + fade + 1 s', async () => {
    vi.useFakeTimers()
    const { ctx, engine } = await loaded()
    engine.start('l3', 100, 0)
    engine.apply([{ type: 'cancel' }, { type: 'finish', fadeS: 0.3 }])
    const [finish] = ctx.of('finish')
    expect(finish.starts).toEqual([[100, 0, FINISH_S]])
    expect(events(ctx.of('l3')[0]).slice(2)).toEqual([['hold', 100], ['ramp', 0, 100.3]])
    finish.onended!()
    expect(engine.isDisposed).toBe(true)
    expect(ctx.closed).toBe(1)

    const other = await loaded()
    other.engine.finish(0.3)
    vi.advanceTimersByTime((FINISH_S + 0.3 + 1) * 1000 - 1)
    expect(other.engine.isDisposed).toBe(false)
    vi.advanceTimersByTime(1)
    expect(other.engine.isDisposed).toBe(true)
    // Nothing happens once disposed.
    other.engine.apply([{ type: 'start', clip: 'l1', atMs: 0, fadeS: 0 }])
    expect(other.ctx.of('l1')).toHaveLength(0)
    other.engine.dispose()
    expect(other.ctx.closed).toBe(1)
  })

  it('mutes by ramping the master gain to 0 within 0.05 s, and back to the volume', async () => {
    const { ctx, engine } = await loaded()
    const master = ctx.gains[0].gain
    engine.setMuted(true)
    ctx.currentTime = 101
    master.value = 0
    engine.setMuted(false)
    expect(master.events).toEqual([
      ['hold', 100], ['ramp', 0, 100.05],
      ['hold', 101], ['ramp', 0.8, 101.05],
    ])
  })

  it('halts every voice within the given time', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l1', 100, 0)
    engine.schedule('l2', 110, 110 - BAR_S, null, 0.08)
    engine.halt()
    for (const s of ctx.sources) {
      expect(events(s).slice(-1)).toEqual([['ramp', 0, 100.05]])
      expect(s.stops).toEqual([100.06])
    }
  })

  it('a failed stop only logs at debug level', async () => {
    const { ctx, engine } = await loaded()
    engine.start('l1', 100, 0)
    engine.schedule('l2', 110, null, null, 0.08)
    ctx.of('l2')[0].stop = () => {
      throw new Error('InvalidStateError')
    }
    expect(() => engine.cancel()).not.toThrow()
  })
})
