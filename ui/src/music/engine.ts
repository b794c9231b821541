// The music engine: plays the clips of one style with the browser's audio
// graph. Each voice is a buffer source through its own gain into the master
// gain. Loops run over exactly frames/sampleRate seconds of their buffer (the
// decoded buffer is longer by the encoder's padding); switches happen at
// context times computed from wall-clock milliseconds, so a change of music
// lands on the stage boundary.
import { errorText, logger } from '../ground/logger'
import type { ClipId, MusicAction } from './planner'
import { requestFile } from './files'

export const MUSIC_BASE = '/music/sessions/'
export const CLIP_IDS: readonly ClipId[] = ['rest', 'l1', 'l2', 'l3', 'l4', 'cooldown', 'fill', 'finish']
export const DEFAULT_VOLUME = 0.8
const SAMPLE_RATE = 48000
const RAMP_S = 0.004
const CURVE_POINTS = 256
const MUTE_RAMP_S = 0.05

interface ManifestClip {
  file: string
  bars: number
  frames: number
  sampleRate: number
  loop: boolean
}

interface ManifestStyle {
  label: string
  barSeconds: number
  clips: Partial<Record<string, ManifestClip>>
}

export interface MusicManifest {
  styles?: Partial<Record<string, ManifestStyle>>
}

interface Clip {
  buffer: AudioBuffer
  length: number
}

interface Voice {
  src: AudioBufferSourceNode
  gain: GainNode
  started: number
  cut: boolean
}

interface Pending {
  voice: Voice | null
  fill: Voice | null
  fillT: number
  blendT: number
  boundaryT: number
  outgoing: Voice | null
}

/** What the engine needs from its surroundings (a test hands in fakes). */
export interface MusicEnvironment {
  createContext(): AudioContext
  fetchJson(url: string): Promise<unknown>
  fetchBytes(url: string): Promise<ArrayBuffer>
  wallNow(): number
}

/** Ends what is scheduled on a parameter from `t` on and keeps the value it
 *  has at `t`, so that new automation may follow: the engine refuses any event
 *  that falls inside a value curve still running. Where the engine lacks
 *  cancelAndHoldAtTime, the schedule is cancelled and the present value set. */
export function holdAt(param: AudioParam, t: number): void {
  if (typeof param.cancelAndHoldAtTime === 'function') {
    param.cancelAndHoldAtTime(t)
  } else {
    param.cancelScheduledValues(t)
    param.setValueAtTime(param.value, t)
  }
}

function createBrowserContext(): AudioContext {
  try {
    return new AudioContext({ sampleRate: SAMPLE_RATE })
  } catch {
    return new AudioContext()
  }
}

export const browserEnvironment: MusicEnvironment = {
  createContext: createBrowserContext,
  fetchJson: (url) => requestFile(url, 'json'),
  fetchBytes: (url) => requestFile(url, 'arraybuffer') as Promise<ArrayBuffer>,
  wallNow: () => Date.now(),
}

export class MusicEngine {
  private readonly ctx: AudioContext
  private readonly clips: Record<ClipId, Clip>
  private readonly env: MusicEnvironment
  private readonly master: GainNode
  readonly volume: number
  readonly barS: number
  private current: Voice | null = null
  private pending: Pending | null = null
  private retiring: { voice: Voice; at: number }[] = []
  private extra: Voice[] = []
  private muted = false
  private disposed = false
  private resumeFailed = false
  private disposeTimer: ReturnType<typeof setTimeout> | undefined

  private constructor(ctx: AudioContext, clips: Record<ClipId, Clip>, volume: number, barS: number, env: MusicEnvironment) {
    this.ctx = ctx
    this.clips = clips
    this.volume = volume
    this.barS = barS
    this.env = env
    this.master = ctx.createGain()
    this.master.gain.value = volume
    this.master.connect(ctx.destination)
  }

  /** Creates the context, reads the manifest and decodes the eight clips. */
  static async load(style: string, volume = DEFAULT_VOLUME, env: MusicEnvironment = browserEnvironment): Promise<MusicEngine> {
    const ctx = env.createContext()
    try {
      const manifest = (await env.fetchJson(`${MUSIC_BASE}manifest.json`)) as MusicManifest | null
      const entry = manifest?.styles?.[style]
      if (!entry) throw new Error(`unknown music style ${style}`)
      const decoded = await Promise.all(
        CLIP_IDS.map(async (id) => {
          const clip = entry.clips[id]
          if (!clip) throw new Error(`missing clip ${id}`)
          const buffer = await ctx.decodeAudioData(await env.fetchBytes(`${MUSIC_BASE}${clip.file}`))
          return [id, { buffer, length: clip.frames / clip.sampleRate }] as const
        }),
      )
      return new MusicEngine(ctx, Object.fromEntries(decoded) as Record<ClipId, Clip>, volume, entry.barSeconds, env)
    } catch (err) {
      await ctx.close().catch(() => {})
      throw err
    }
  }

  get isDisposed(): boolean {
    return this.disposed
  }

  /** A wall-clock time in ms as a context time, never in the past. */
  toCtx(ms: number): number {
    const now = this.ctx.currentTime
    return Math.max(now, now + (ms - this.env.wallNow()) / 1000)
  }

  private voice(clip: ClipId, t: number, gain: number, offset = 0): Voice {
    const { buffer, length } = this.clips[clip]
    const src = this.ctx.createBufferSource()
    src.buffer = buffer
    const g = this.ctx.createGain()
    src.connect(g)
    g.connect(this.master)
    g.gain.value = 0
    if (gain > 0) {
      g.gain.setValueAtTime(0, t)
      g.gain.linearRampToValueAtTime(gain, t + RAMP_S)
    }
    if (clip === 'fill' || clip === 'finish') {
      src.start(t, 0, length)
      if (gain > 0) {
        g.gain.setValueAtTime(gain, t + length - RAMP_S)
        g.gain.linearRampToValueAtTime(0, t + length)
      }
    } else {
      src.loop = true
      src.loopStart = 0
      src.loopEnd = length
      src.start(t, offset)
    }
    return { src, gain: g, started: t - offset, cut: false }
  }

  private fadeIn(v: Voice, t: number, d: number): void {
    if (d <= 0) return
    v.gain.gain.setValueAtTime(0, t)
    v.gain.gain.linearRampToValueAtTime(1, t + d)
  }

  /** From the level the voice has at t (it may be in the middle of a blend). */
  private fadeOut(v: Voice, t: number, d: number): void {
    if (!v.cut) {
      holdAt(v.gain.gain, t)
      v.gain.gain.linearRampToValueAtTime(0, t + Math.max(d, 0.005))
      v.cut = true
    }
    this.retire(v, t + d + 0.05)
  }

  private curve(v: Voice, t: number, d: number, up: boolean): void {
    const values = new Float32Array(CURVE_POINTS)
    for (let k = 0; k < CURVE_POINTS; k++) {
      const x = (Math.PI / 2) * (k / (CURVE_POINTS - 1))
      values[k] = up ? Math.sin(x) : Math.cos(x)
    }
    v.gain.gain.cancelScheduledValues(t)
    v.gain.gain.setValueCurveAtTime(values, t, d)
  }

  private retire(v: Voice, at: number): void {
    this.retiring = this.retiring.filter((r) => r.voice !== v)
    this.retiring.push({ voice: v, at })
  }

  private stopVoice(v: Voice, at?: number): void {
    try {
      v.src.stop(at)
    } catch (err) {
      logger.debug(`[Music] stop failed: ${errorText(err)}`)
    }
    if (at === undefined) {
      v.src.disconnect()
      v.gain.disconnect()
    }
  }

  start(clip: ClipId, t: number, fade: number): void {
    this.cancel()
    const v = this.voice(clip, t, fade > 0 ? 0 : 1)
    this.fadeIn(v, t, fade)
    if (this.current) this.fadeOut(this.current, t, fade)
    this.current = v
  }

  schedule(clip: ClipId, boundaryT: number, fillT: number | null, blendT: number | null, fade: number): void {
    this.cancel()
    const now = this.ctx.currentTime
    const cur = this.current
    if (blendT !== null && blendT > now - 0.005 && blendT < boundaryT && cur && !cur.cut) {
      const length = this.clips[clip].length
      const offset = (((blendT - cur.started) % length) + length) % length
      const v = this.voice(clip, blendT, 0, offset)
      this.curve(v, blendT, boundaryT - blendT, true)
      this.curve(cur, blendT, boundaryT - blendT + this.barS, false)
      cur.cut = true
      this.retire(cur, boundaryT + this.barS)
      this.pending = { voice: v, fill: null, fillT: Infinity, blendT, boundaryT, outgoing: cur }
      this.current = v
      return
    }
    const wasCut = cur?.cut ?? false
    let fill: Voice | null = null
    if (fillT !== null && fillT > now - 0.005) {
      fill = this.voice('fill', fillT, 1)
      if (cur) this.fadeOut(cur, fillT, 0.02)
    }
    const plain = fill === null && !wasCut
    const v = this.voice(clip, boundaryT, plain && fade > 0 ? 0 : 1)
    if (plain) {
      this.fadeIn(v, boundaryT, fade)
      if (cur) this.fadeOut(cur, boundaryT, fade)
    } else if (fill === null && cur) {
      this.retire(cur, boundaryT + 0.05)
    }
    this.pending = { voice: v, fill, fillT: fill ? fillT! : Infinity, blendT: Infinity, boundaryT, outgoing: cur }
    this.current = v
  }

  cancel(): void {
    const p = this.pending
    this.pending = null
    if (!p) return
    const now = this.ctx.currentTime
    if (p.boundaryT <= now || p.blendT <= now) return // begun: let it finish
    if (p.voice) this.stopVoice(p.voice)
    this.current = p.outgoing
    if (p.fill && p.fillT > now) this.stopVoice(p.fill)
    const out = p.outgoing
    if (out) {
      this.retiring = this.retiring.filter((r) => r.voice !== out)
      const fillPlayed = p.fill !== null && p.fillT <= now
      if (!fillPlayed) {
        out.gain.gain.cancelScheduledValues(now)
        out.gain.gain.setValueAtTime(1, now)
        out.cut = false
      } else {
        this.extra.push(p.fill!)
      }
    }
  }

  finish(fade: number): void {
    this.cancel()
    const now = this.ctx.currentTime
    if (this.current) this.fadeOut(this.current, now, fade)
    const closing = this.voice('finish', now, 1)
    this.extra.push(closing)
    const done = () => this.dispose()
    closing.src.onended = done
    this.disposeTimer = setTimeout(done, (this.clips.finish.length + fade + 1) * 1000)
  }

  /** Every voice out within d seconds (the replay's pause). */
  halt(d = 0.05): void {
    const now = this.ctx.currentTime
    const p = this.pending
    const voices = new Set<Voice>(
      [this.current, p?.voice, p?.fill, p?.outgoing, ...this.retiring.map((r) => r.voice), ...this.extra].filter(
        (v): v is Voice => !!v,
      ),
    )
    for (const v of voices) {
      const g = v.gain.gain
      holdAt(g, now)
      g.linearRampToValueAtTime(0, now + d)
      this.stopVoice(v, now + d + 0.01)
    }
    this.current = null
    this.pending = null
    this.retiring = []
    this.extra = []
  }

  setMuted(muted: boolean): void {
    this.muted = muted
    const now = this.ctx.currentTime
    const g = this.master.gain
    holdAt(g, now)
    g.linearRampToValueAtTime(muted ? 0 : this.volume, now + MUTE_RAMP_S)
  }

  get isMuted(): boolean {
    return this.muted
  }

  /** Resumes a suspended context; false when it cannot start (no output
   *  device, say). The first failure is logged, later ones only answer false. */
  async resume(): Promise<boolean> {
    if (this.resumeFailed) return false
    if (this.ctx.state !== 'suspended') return true
    try {
      await this.ctx.resume()
      return true
    } catch (err) {
      this.resumeFailed = true
      logger.warn(`[Music] resume failed: ${errorText(err)}`)
      return false
    }
  }

  apply(actions: readonly MusicAction[]): void {
    if (this.disposed) return
    const now = this.ctx.currentTime
    const due = this.retiring.filter((r) => r.at <= now)
    this.retiring = this.retiring.filter((r) => r.at > now)
    for (const r of due) this.stopVoice(r.voice)
    for (const a of actions) {
      switch (a.type) {
        case 'start':
          this.start(a.clip, this.toCtx(a.atMs), a.fadeS)
          break
        case 'schedule':
          this.schedule(
            a.clip,
            this.toCtx(a.boundaryMs),
            a.fillAtMs === null ? null : this.toCtx(a.fillAtMs),
            a.blendAtMs === null ? null : this.toCtx(a.blendAtMs),
            a.fadeS,
          )
          break
        case 'cancel':
          this.cancel()
          break
        case 'finish':
          this.finish(a.fadeS)
          break
      }
    }
  }

  dispose(): void {
    if (this.disposed) return
    this.disposed = true
    clearTimeout(this.disposeTimer)
    void this.ctx.close().catch((err) => logger.debug(`[Music] close failed: ${errorText(err)}`))
  }
}
