// One series of the combined chart over the breath history, kept up to date
// breath by breath: its values, their extent, and its polyline as SVG point
// texts in (second, value) units. The drawn points are grouped in chunks of
// CHUNK breaths; a finished chunk's text never changes, so a new breath writes
// only the last chunk, whatever the length of the session. A smoothed value is
// final once the two breaths after it have arrived.
import type { HistoryPoint } from '../tiles/historyPoint'
import type { Extent } from './geometry'
import { smoothAt, type SeriesDef } from './series'
import { svgNumber } from './svgNumber'

export const CHUNK = 256

export class SeriesTrack {
  private raw = new Float64Array(256)
  private seconds = new Float64Array(256)
  private count = 0
  private finalCount = 0
  private finalLo = Infinity
  private finalHi = -Infinity
  private chunks: string[] = []
  private lastFinalPoint = '' // the newest final point
  private openText = '' // the final points of the open chunk, after the last point of the chunk before
  private latestIndex = -1

  constructor(
    readonly def: SeriesDef,
    readonly smooth: boolean,
  ) {}

  reset(): void {
    this.count = 0
    this.finalCount = 0
    this.finalLo = Infinity
    this.finalHi = -Infinity
    this.chunks = []
    this.lastFinalPoint = ''
    this.openText = ''
    this.latestIndex = -1
  }

  /** Takes in the breaths from `from` up to `to` (the end of the history by default). */
  append(history: readonly HistoryPoint[], from: number, to = history.length): void {
    for (let i = from; i < to; i++) {
      if (i >= this.raw.length) this.grow()
      const v = this.def.value(history[i])
      this.raw[i] = v === null ? NaN : v
      if (v !== null) this.latestIndex = i
      this.seconds[i] = history[i].second
    }
    this.count = to
    const finalUpTo = this.smooth ? Math.max(0, this.count - 2) : this.count
    for (; this.finalCount < finalUpTo; this.finalCount++) {
      const i = this.finalCount
      const v = this.valueAt(i)
      if (v !== null) {
        if (v < this.finalLo) this.finalLo = v
        if (v > this.finalHi) this.finalHi = v
        const point = `${svgNumber(this.seconds[i], 2)},${svgNumber(v, this.def.precision)}`
        this.openText = this.openText ? `${this.openText} ${point}` : point
        this.lastFinalPoint = point
      }
      if ((i + 1) % CHUNK === 0) {
        this.chunks.push(this.openText)
        this.openText = this.lastFinalPoint
      }
    }
  }

  private grow(): void {
    for (const key of ['raw', 'seconds'] as const) {
      const grown = new Float64Array(this[key].length * 2)
      grown.set(this[key])
      this[key] = grown
    }
  }

  /** The drawn value of breath i. */
  valueAt(i: number): number | null {
    if (this.smooth) return smoothAt(this.raw, i, this.count)
    const v = this.raw[i]
    return Number.isNaN(v) ? null : v
  }

  private point(i: number): string | null {
    const v = this.valueAt(i)
    return v === null ? null : `${svgNumber(this.seconds[i], 2)},${svgNumber(v, this.def.precision)}`
  }

  /** The point texts of the polyline, one per chunk; all but the last stay the same as breaths arrive. */
  polylines(): string[] {
    let open = this.openText
    for (let i = this.finalCount; i < this.count; i++) {
      const p = this.point(i)
      if (p !== null) open = open ? `${open} ${p}` : p
    }
    return open ? [...this.chunks, open] : this.chunks
  }

  /** The lowest and highest drawn value, or null without any. */
  extent(): Extent | null {
    let lo = this.finalLo
    let hi = this.finalHi
    for (let i = this.finalCount; i < this.count; i++) {
      const v = this.valueAt(i)
      if (v !== null) {
        lo = Math.min(lo, v)
        hi = Math.max(hi, v)
      }
    }
    return lo <= hi ? { lo, hi } : null
  }

  /** The newest non-null value of the series itself (not smoothed). */
  latest(): number | null {
    return this.latestIndex >= 0 ? this.raw[this.latestIndex] : null
  }
}
