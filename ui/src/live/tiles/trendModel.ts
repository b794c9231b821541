// The trend of the one tile whose trend is open: its series kept up to date
// breath by breath, and its plot in view-box units.
import { svgNumber } from '../chart/svgNumber'
import type { HistoryPoint } from './historyPoint'
import { TREND, trendTimeSpan, trendTimeTicks, trendX, trendY, type TimeSpan } from './trendGeometry'
import { trendExtractors, type TrendContext } from './trendExtractors'
import { TrendSeries, type TrendRange } from './trendSeries'

export interface TrendPlot {
  count: number
  span: TimeSpan
  range: TrendRange
  grid: { y: number; value: number }[]
  xTicks: { x: number; label: string }[]
  /** Zero-length segments, drawn as dots by round line caps. */
  dots: string
  line: string
  /** The running mean at each point (scaled), for the pointer read-out. */
  times: Float64Array
  means: number[]
}

export class TrendModel {
  private series = new TrendSeries()
  private key: string | null = null
  private first: HistoryPoint | undefined
  private firstSecond = NaN
  private count = 0

  /** Takes in the breaths added since the last call for the tile `key`. */
  sync(key: string, history: readonly HistoryPoint[]): void {
    const extractor = trendExtractors[key]
    const restarted =
      key !== this.key ||
      history.length < this.count ||
      (this.count > 0 && (history[0] !== this.first || history[0].second !== this.firstSecond))
    if (restarted) {
      this.series = new TrendSeries()
      this.count = 0
      this.key = key
    }
    this.first = history[0]
    this.firstSecond = history[0]?.second ?? NaN
    if (!extractor) return
    for (let i = this.count; i < history.length; i++) {
      const v = extractor.value(history[i])
      if (v !== null && Number.isFinite(v)) this.series.add(history[i].second, v)
    }
    this.count = history.length
  }

  /** The plot at the current weight and pressure; null with fewer than 2 points. */
  plot(ctx: TrendContext): TrendPlot | null {
    const s = this.series
    const factor = this.key ? trendExtractors[this.key]?.factor(ctx) : null
    if (s.count < 2 || factor === null || factor === undefined || !(factor > 0)) return null
    const range = s.range(factor)
    if (!range) return null
    const span = trendTimeSpan(s.t[0], s.t[s.count - 1])
    let dots = ''
    let line = ''
    const means: number[] = new Array(s.count)
    for (let i = 0; i < s.count; i++) {
      const x = svgNumber(trendX(s.t[i], span))
      dots += `M${x} ${svgNumber(trendY(s.v[i] * factor, range))}h0`
      means[i] = s.mean[i] * factor
      line += `${i === 0 ? 'M' : 'L'}${x} ${svgNumber(trendY(means[i], range))}`
    }
    const mid = (range.lo + range.hi) / 2
    return {
      count: s.count,
      span,
      range,
      grid: [range.lo, mid, range.hi].map((value) => ({ y: trendY(value, range), value })),
      xTicks: trendTimeTicks(span).map((tick) => ({ x: trendX(tick.t, span), label: tick.label })),
      dots,
      line,
      times: s.t.subarray(0, s.count),
      means,
    }
  }
}

export { TREND }
