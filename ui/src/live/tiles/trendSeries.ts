// One tile's values over the session, for its trend plot: the points, their
// trailing 30-s running mean and the plotted value range, all kept up to date
// breath by breath. Values are kept unscaled: trends per kilogram or at the
// current air pressure multiply them by the factor of the moment, which leaves
// the running mean and the ranks in their order.
import { RankTracker } from './quantile'

const MEAN_WINDOW_S = 30

export interface TrendRange {
  lo: number
  hi: number
}

export class TrendSeries {
  t = new Float64Array(256)
  v = new Float64Array(256)
  mean = new Float64Array(256)
  count = 0
  private meanStart = 0
  private meanSum = 0
  private meanMin = Infinity
  private meanMax = -Infinity
  private lowRank = new RankTracker((n) => Math.floor(0.02 * n))
  private highRank = new RankTracker((n) => Math.ceil(0.98 * n) - 1)

  add(t: number, v: number): void {
    if (this.count === this.t.length) this.grow()
    const i = this.count++
    this.t[i] = t
    this.v[i] = v
    this.meanSum += v
    while (t - this.t[this.meanStart] > MEAN_WINDOW_S) this.meanSum -= this.v[this.meanStart++]
    const mean = this.meanSum / (i - this.meanStart + 1)
    this.mean[i] = mean
    this.meanMin = Math.min(this.meanMin, mean)
    this.meanMax = Math.max(this.meanMax, mean)
    this.lowRank.add(v)
    this.highRank.add(v)
  }

  private grow(): void {
    for (const key of ['t', 'v', 'mean'] as const) {
      const grown = new Float64Array(this[key].length * 2)
      grown.set(this[key])
      this[key] = grown
    }
  }

  /** The value range of the plot, for values multiplied by `scale` (above 0). */
  range(scale: number): TrendRange | null {
    const low = this.lowRank.value()
    const high = this.highRank.value()
    if (low === null || high === null) return null
    return trendRange(Math.min(low, this.meanMin) * scale, Math.max(high, this.meanMax) * scale)
  }
}

/** The padded range around lo … hi. */
export function trendRange(lo: number, hi: number): TrendRange {
  let pad = 0.08 * (hi - lo)
  if (pad === 0) pad = 0.05 * Math.abs(hi)
  if (pad === 0) pad = 1
  return { lo: lo - pad, hi: hi + pad }
}
