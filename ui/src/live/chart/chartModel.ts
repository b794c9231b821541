// The combined chart's drawing, worked out from the breath history: what the
// component shows, in view-box units. The series' point texts are kept per
// series and smoothing mode, reduced to the plot's pixel columns, and only
// extended as breaths arrive; a history
// that was emptied, started again or moved in time (the preview's breaths
// turn negative when the recording starts) is taken in again from its start.
// Each series lies in a layer of its own, written at reference axes and moved
// onto the current ones by a CSS transform (see scaledLayer.ts).
import type { HistoryPoint, RpeMark } from '../historyPoint'
import {
  CHART,
  DEFAULT_SCALE,
  chartX,
  chartY,
  dataMapping,
  paddedScale,
  rpeDiamond,
  rpeFill,
  timeRange,
  timeTickLabel,
  timeTicks,
  valueTicks,
  type Extent,
  type Scale,
} from './geometry'
import { SERIES, type SeriesDef } from './series'
import { DEFAULT_COLUMNS } from './pixelColumns'
import { ScaledLayer } from './scaledLayer'
import { SeriesTrack } from './seriesTrack'
import { svgNumber } from './svgNumber'
import { perHistory } from '../perHistory'

export interface DrawnSeries {
  def: SeriesDef
  /** Maps (second, value) to view-box units at the series layer's reference axes. */
  transform: string
  /** CSS transform of the series layer (the whole view box, origin top left) onto the current axes. */
  layerTransform: string
  polylines: string[]
}

export interface LegendEntry {
  def: SeriesDef
  visible: boolean
  latest: number | null
}

export interface ChartView {
  waiting: boolean
  range: Extent
  left: Scale
  right: Scale
  series: DrawnSeries[]
  legend: LegendEntry[]
  leftGrid: { value: number; y: number; label: string }[] | null
  rightGrid: { y: number; value: number }[] | null
  timeGrid: { second: number; x: number; label: string }[]
  startMarker: { x: number } | null
  rpe: { points: string; fill: string; x: number; value: number }[]
}

/** Breaths a chart takes in per frame from a history it has not seen. */
export const BREATHS_PER_FRAME = 1000

const wholeHistories = new WeakSet<readonly HistoryPoint[]>()

/** Marks a history that is whole as it is shown (a stored session's
 *  breaths): a chart takes it in at once, in its first frame, rather than
 *  BREATHS_PER_FRAME a frame. */
export function takeInAtOnce(history: readonly HistoryPoint[]): void {
  wholeHistories.add(history)
}

/** How many breaths a chart takes in per frame from `history`. */
export function breathsPerFrame(history: readonly HistoryPoint[]): number {
  return wholeHistories.has(history) ? Infinity : BREATHS_PER_FRAME
}

export class ChartModel {
  private tracks = new Map<string, SeriesTrack>()
  private first: HistoryPoint | undefined
  private firstSecond = NaN
  private count = 0
  private history: readonly HistoryPoint[] = []
  private columns = DEFAULT_COLUMNS
  private layers = new Map<string, ScaledLayer>()

  /** The plot's pixel columns (the chart's measured width); a series is reduced again when next shown. */
  setColumns(columns: number): void {
    this.columns = columns
  }

  /** Takes in the breaths added since the last call, at most `limit` of them;
   *  true once the whole history is in. The view shows the breaths taken in. */
  sync(history: readonly HistoryPoint[], limit = Infinity): boolean {
    const restarted =
      history.length < this.count || (this.count > 0 && (history[0] !== this.first || history[0].second !== this.firstSecond))
    if (restarted) {
      for (const track of this.tracks.values()) track.reset()
      this.count = 0
    }
    this.history = history
    this.first = history[0]
    this.firstSecond = history[0]?.second ?? NaN
    const to = Math.min(history.length, this.count + limit)
    for (const track of this.tracks.values()) track.append(history, this.count, to)
    this.count = to
    return to === history.length
  }

  private track(def: SeriesDef, smooth: boolean): SeriesTrack {
    const id = `${def.key}/${smooth}`
    let track = this.tracks.get(id)
    if (!track) {
      track = new SeriesTrack(def, smooth, this.columns)
      track.append(this.history, 0, this.count)
      this.tracks.set(id, track)
    }
    track.columns = this.columns
    return track
  }

  private axisScale(defs: SeriesDef[], smooth: boolean, share: number, fallback: Scale): Scale {
    let extent: Extent | null = null
    for (const def of defs) {
      const e = this.track(def, smooth).extent()
      if (e) extent = extent ? { lo: Math.min(extent.lo, e.lo), hi: Math.max(extent.hi, e.hi) } : e
    }
    return extent ? paddedScale(extent, share) : fallback
  }

  view(visible: ReadonlySet<string>, smooth: boolean, rpeEntries: readonly RpeMark[]): ChartView {
    const h = this.history
    const n = this.count
    const range = timeRange(n, h[0]?.second ?? 0, h[n - 1]?.second ?? 0)
    const shown = SERIES.filter((d) => visible.has(d.key))
    const onAxis = (axis: string) => shown.filter((d) => d.axis === axis)
    const left = n === 0 ? DEFAULT_SCALE.empty() : this.axisScale(onAxis('left'), smooth, 0.08, DEFAULT_SCALE.left())
    const right = n === 0 ? DEFAULT_SCALE.empty() : this.axisScale(onAxis('right'), smooth, 0.08, DEFAULT_SCALE.right())

    const series: DrawnSeries[] = shown.map((def) => {
      const scale =
        def.axis === 'left' ? left : def.axis === 'right' ? right : n === 0 ? DEFAULT_SCALE.empty() : this.axisScale([def], smooth, 0.1, DEFAULT_SCALE.empty())
      let layer = this.layers.get(def.key)
      if (!layer) this.layers.set(def.key, (layer = new ScaledLayer()))
      return { def, ...layer.place(dataMapping(range, scale), CHART.width, CHART.height), polylines: this.track(def, smooth).polylines() }
    })
    const legend = SERIES.map((def) => ({ def, visible: visible.has(def.key), latest: visible.has(def.key) ? this.track(def, smooth).latest() : null }))

    const leftGrid = onAxis('left').length > 0 ? valueTicks(left).map((v) => ({ value: v, y: chartY(v, left), label: String(Math.round(v)) })) : null
    const rightGrid = onAxis('right').length > 0 ? valueTicks(right).map((v) => ({ y: chartY(v, right), value: v })) : null
    const timeGrid = timeTicks(range).map((s) => ({ second: s, x: chartX(s, range), label: timeTickLabel(s) }))
    const startMarker = range.lo < 0 ? { x: chartX(0, range) } : null
    const rpe = rpeEntries.map((e) => {
      const x = chartX(e.second, range)
      return { points: rpeDiamond(x, svgNumber), fill: rpeFill(e.value), x, value: e.value }
    })
    return { waiting: n < 2, range, left, right, series, legend, leftGrid, rightGrid, timeGrid, startMarker, rpe }
  }
}


/** The chart model of a history array, kept with the array. */
export const chartModelFor = perHistory(() => new ChartModel())
