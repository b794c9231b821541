// A recording stand-in for the browser's audio graph: every scheduled value,
// start and stop is kept so tests can read what the music engine asked for.
import type { MusicEnvironment, MusicManifest } from '../music/engine'

export type ParamEvent = [string, ...unknown[]]

/** One scheduled change on the timeline: a value set, the end of a ramp, or a
 *  value curve over [time, time + duration). */
interface Scheduled {
  kind: 'set' | 'ramp' | 'curve'
  time: number
  duration: number
}

/** An automated parameter that keeps the rules of the browser's engine that
 *  the music depends on: no event may fall inside a running value curve, and
 *  a curve may not cover an event already scheduled (both refused with
 *  NotSupportedError, as the engine does). Every accepted call is recorded in
 *  `events` for the tests to read. */
export class FakeParam {
  value: number
  events: ParamEvent[] = []
  private timeline: Scheduled[] = []
  constructor(value: number) {
    this.value = value
  }
  private refuse(call: string, curve: Scheduled): never {
    throw new DOMException(
      `Failed to execute '${call.split('(')[0]}' on 'AudioParam': ${call} overlaps setValueCurveAtTime(..., ${curve.time}, ${curve.duration})`,
      'NotSupportedError',
    )
  }
  private insert(kind: 'set' | 'ramp', call: string, time: number) {
    const curve = this.timeline.find((e) => e.kind === 'curve' && e.time <= time && time < e.time + e.duration)
    if (curve) this.refuse(call, curve)
    this.timeline.push({ kind, time, duration: 0 })
  }
  setValueAtTime(v: number, t: number) {
    this.insert('set', `setValueAtTime(${v}, ${t})`, t)
    this.events.push(['set', v, t])
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.insert('ramp', `linearRampToValueAtTime(${v}, ${t})`, t)
    this.events.push(['ramp', v, t])
  }
  setValueCurveAtTime(values: Float32Array, t: number, d: number) {
    const call = `setValueCurveAtTime(..., ${t}, ${d})`
    const covered = this.timeline.find((e) =>
      e.kind === 'curve' ? e.time < t + d && t < e.time + e.duration : t < e.time && e.time < t + d,
    )
    if (covered) {
      throw new DOMException(
        `Failed to execute 'setValueCurveAtTime' on 'AudioParam': ${call} overlaps an event at ${covered.time}`,
        'NotSupportedError',
      )
    }
    this.timeline.push({ kind: 'curve', time: t, duration: d })
    this.events.push(['curve', Array.from(values), t, d])
  }
  /** Removes every event from t on, and a curve that is running at t. */
  cancelScheduledValues(t: number) {
    this.timeline = this.timeline.filter((e) => e.time < t && !(e.kind === 'curve' && t < e.time + e.duration))
    this.events.push(['cancel', t])
  }
  /** Removes every event after t; a curve running at t ends there, holding its value. */
  cancelAndHoldAtTime(t: number) {
    this.timeline = this.timeline
      .filter((e) => e.time <= t)
      .map((e) => (e.kind === 'curve' && t < e.time + e.duration ? { ...e, duration: t - e.time } : e))
    this.timeline.push({ kind: 'set', time: t, duration: 0 })
    this.events.push(['hold', t])
  }
}

export class FakeNode {
  connections: unknown[] = []
  disconnected = false
  connect(to: unknown) {
    this.connections.push(to)
  }
  disconnect() {
    this.disconnected = true
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1)
}

export class FakeSource extends FakeNode {
  buffer: { name: string } | null = null
  loop = false
  loopStart = 0
  loopEnd = 0
  starts: unknown[][] = []
  stops: unknown[] = []
  onended: (() => void) | null = null
  gain!: FakeGain
  start(...args: unknown[]) {
    this.starts.push(args)
  }
  stop(at?: number) {
    this.stops.push(at)
  }
}

export class FakeContext {
  currentTime = 0
  state: 'running' | 'suspended' | 'closed' = 'running'
  destination = new FakeNode()
  gains: FakeGain[] = []
  sources: FakeSource[] = []
  closed = 0
  resumed = 0
  createGain() {
    const g = new FakeGain()
    this.gains.push(g)
    return g
  }
  createBufferSource() {
    const s = new FakeSource()
    const connect = s.connect.bind(s)
    s.connect = (to: unknown) => {
      s.gain = to as FakeGain
      connect(to)
    }
    this.sources.push(s)
    return s
  }
  async decodeAudioData(bytes: ArrayBuffer) {
    const name = new TextDecoder().decode(bytes)
    if (name.startsWith('bad')) throw new Error('Unable to decode audio data')
    return { name }
  }
  async close() {
    this.closed++
    this.state = 'closed'
  }
  async resume() {
    this.resumed++
    this.state = 'running'
  }
  /** Sources of one clip, in order of creation. */
  of(clip: string) {
    return this.sources.filter((s) => s.buffer?.name === clip)
  }
}

export const BAR_S = 1.3793125

export function testManifest(): MusicManifest {
  const clips: Record<string, { file: string; bars: number; frames: number; sampleRate: number; loop: boolean }> = {}
  for (const [id, bars] of Object.entries({ rest: 8, l1: 8, l2: 8, l3: 8, l4: 8, cooldown: 8, fill: 1, finish: 2 })) {
    clips[id] = { file: `liquid/${id}.m4a`, bars, frames: bars * 66207, sampleRate: 48000, loop: bars === 8 }
  }
  return { styles: { liquid: { label: 'Liquid DnB', barSeconds: BAR_S, clips } } }
}

/** An environment over a fake context; files are served from `files` (a
 *  clip's bytes are its id, "bad…" fails to decode, a missing file fails). */
export function fakeEnvironment(ctx: FakeContext, wall: { now: number }, manifest: MusicManifest | null = testManifest()) {
  const requested: string[] = []
  const env: MusicEnvironment = {
    createContext: () => ctx as unknown as AudioContext,
    fetchJson: async (url) => {
      requested.push(url)
      if (manifest === null) throw new Error(`${url}: status 404`)
      return manifest
    },
    fetchBytes: async (url) => {
      requested.push(url)
      const id = /liquid\/(\w+)\.m4a$/.exec(url)?.[1]
      if (!id) throw new Error(`${url}: status 404`)
      return new TextEncoder().encode(id).buffer as ArrayBuffer
    },
    wallNow: () => wall.now,
  }
  return { env, requested }
}
