// The trend of the one tile whose trend is open: its series kept up to date
// breath by breath, and its plot in view-box units. Dots and the running-mean
// line are written in (second, value) units and placed by one transform; the
// dots in chunks of TREND_CHUNK points, the line reduced to the plot's columns
// (trendLine.ts), so a new breath writes only the last chunk of each. The
// factor of the moment (weight, air pressure) is part of the transform. The
// transform is a reference kept over many breaths, and a CSS transform of
// the plot's layer moves the drawing onto the current axes (see
// ../chart/scaledLayer.ts), so a breath does not lay out every dot again.
// Dots outside the value range are clipped at the plot's edge.
import { ScaledLayer } from '../chart/scaledLayer'
import type { HistoryPoint } from '../historyPoint'
import { TREND, trendTimeSpan, trendTimeTicks, trendX, trendY, type TimeSpan } from './trendGeometry'
import { trendExtractors, type TrendContext } from './trendExtractors'
import { TrendLine, pointText } from './trendLine'
import { TrendSeries, type TrendRange } from './trendSeries'

export const TREND_CHUNK = 256

export interface TrendPlot {
  count: number
  span: TimeSpan
  range: TrendRange
  grid: { y: number; value: number }[]
  xTicks: { x: number; label: string }[]
  /** Maps (second, unscaled value) to view-box units at the layer's reference axes. */
  transform: string
  /** CSS transform of the layer (the whole view box, origin top left) onto the current axes. */
  layerTransform: string
  /** Zero-length segments, drawn as dots by round line caps, one text per chunk. */
  dots: string[]
  /** The running mean reduced to the plot's columns, one text per chunk. */
  lines: string[]
  times: Float64Array
  /** The running mean at point i, scaled. */
  meanAt: (i: number) => number
}

export class TrendModel {
  private series = new TrendSeries()
  private line = new TrendLine(this.series)
  private key: string | null = null
  private first: HistoryPoint | undefined
  private firstSecond = NaN
  private count = 0
  private dotChunks: string[] = []
  private openDots = ''
  private layer = new ScaledLayer()

  /** Takes in the breaths added since the last call for the tile `key`. */
  sync(key: string, history: readonly HistoryPoint[]): void {
    const extractor = trendExtractors[key]
    const restarted =
      key !== this.key ||
      history.length < this.count ||
      (this.count > 0 && (history[0] !== this.first || history[0].second !== this.firstSecond))
    if (restarted) {
      this.series = new TrendSeries()
      this.line = new TrendLine(this.series)
      this.dotChunks = []
      this.openDots = ''
      this.layer.reset()
      this.count = 0
      this.key = key
    }
    this.first = history[0]
    this.firstSecond = history[0]?.second ?? NaN
    if (!extractor) return
    const s = this.series
    for (let i = this.count; i < history.length; i++) {
      const v = extractor.value(history[i])
      if (v === null || !Number.isFinite(v)) continue
      s.add(history[i].second, v)
      const n = s.count - 1
      this.openDots += `M${pointText(s.t[n], s.v[n])}h0`
      this.line.add(n)
      if (s.count % TREND_CHUNK === 0) {
        this.dotChunks.push(this.openDots)
        this.openDots = ''
      }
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
    const e = trendX(0, span)
    const a = trendX(1, span) - e
    const d = (trendY(range.hi, range) - trendY(range.lo, range)) / (range.hi - range.lo)
    const f = trendY(range.lo, range) - d * range.lo
    const open = this.openDots !== ''
    const mid = (range.lo + range.hi) / 2
    return {
      count: s.count,
      span,
      range,
      grid: [range.lo, mid, range.hi].map((value) => ({ y: trendY(value, range), value })),
      xTicks: trendTimeTicks(span).map((tick) => ({ x: trendX(tick.t, span), label: tick.label })),
      ...this.layer.place({ x: { scale: a, offset: e }, y: { scale: d * factor, offset: f } }, TREND.width, TREND.height),
      dots: open ? [...this.dotChunks, this.openDots] : this.dotChunks,
      lines: this.line.paths(),
      times: s.t.subarray(0, s.count),
      meanAt: (i) => s.mean[i] * factor,
    }
  }
}

