// Geometry of the combined chart in view-box units: the plot area, the nice
// value scales, the time and value mappings and the ticks.
import type { Mapping } from './scaledLayer'

export const CHART = { width: 900, height: 320, left: 58, right: 842, top: 8, bottom: 292 } as const
const PLOT_WIDTH = CHART.right - CHART.left
const PLOT_HEIGHT = CHART.bottom - CHART.top

export interface Scale {
  min: number
  max: number
  step: number
}

/** A scale over lo … hi with a step of 1, 2 or 5 times a power of ten (about five steps). */
export function niceScale(lo: number, hi: number): Scale {
  let span = hi - lo
  if (!(span > 0)) span = 10
  const rawStep = span / 5
  const m = 10 ** Math.floor(Math.log10(rawStep))
  const r = rawStep / m
  const step = r <= 1.5 ? m : r <= 3 ? 2 * m : r <= 7 ? 5 * m : 10 * m
  return { min: Math.floor(lo / step) * step, max: Math.ceil(hi / step) * step, step }
}

export interface Extent {
  lo: number
  hi: number
}

/** The nice scale of an extent widened by `share` of its span (5 when the
 *  span is 0). Values that are never negative (all the chart's series) keep
 *  the scale at 0 or above: the padding does not reach below 0. */
export function paddedScale(extent: Extent, share: number): Scale {
  let pad = share * (extent.hi - extent.lo)
  if (pad === 0) pad = 5
  const lo = extent.lo >= 0 ? Math.max(0, extent.lo - pad) : extent.lo - pad
  return niceScale(lo, extent.hi + pad)
}

export const DEFAULT_SCALE = { empty: () => niceScale(0, 100), left: () => niceScale(0, 3000), right: () => niceScale(15, 45) }

/** The time range of a history's seconds: 0 … 60 with fewer than 2 breaths. */
export function timeRange(count: number, first: number, last: number): Extent {
  return count < 2 ? { lo: 0, hi: 60 } : { lo: first, hi: last }
}

export function chartX(second: number, range: Extent): number {
  const span = range.hi - range.lo || 1
  return CHART.left + ((second - range.lo) / span) * PLOT_WIDTH
}

export function chartY(value: number, scale: Scale): number {
  const span = scale.max - scale.min || 1
  return CHART.top + (1 - (value - scale.min) / span) * PLOT_HEIGHT
}

/** The second at a view-box x. */
export function secondAt(x: number, range: Extent): number {
  return range.lo + ((x - CHART.left) / PLOT_WIDTH) * (range.hi - range.lo || 1)
}

/** The mapping of (second, value) to view-box units for the time range and a value scale. */
export function dataMapping(range: Extent, scale: Scale): Mapping {
  const e = chartX(0, range)
  const f = chartY(0, scale)
  return { x: { scale: chartX(1, range) - e, offset: e }, y: { scale: chartY(1, scale) - f, offset: f } }
}

/** The values from the scale's minimum to its maximum by its step. */
export function valueTicks(scale: Scale): number[] {
  const ticks: number[] = []
  if (!(scale.step > 0)) return ticks
  for (let k = 0; ; k++) {
    const v = scale.min + k * scale.step
    if (v > scale.max + scale.step * 1e-9) break
    ticks.push(Math.round(v * 1e9) / 1e9)
    if (ticks.length > 1000) break
  }
  return ticks
}

/** Time ticks a long span gets at most: more labels would run into each other. */
const MAX_LONG_INTERVALS = 12
const LONG_STEPS = [300, 600, 900, 1800, 3600]

/** Seconds between time ticks for a time span. */
export function timeInterval(span: number): number {
  if (span <= 120) return 30
  if (span <= 300) return 60
  if (span <= 900) return 120
  const step = LONG_STEPS.find((k) => span / k <= MAX_LONG_INTERVALS)
  return step ?? Math.ceil(span / MAX_LONG_INTERVALS / 3600) * 3600
}

/** Whole multiples of the interval within the range. */
export function timeTicks(range: Extent): number[] {
  const step = timeInterval(range.hi - range.lo)
  const ticks: number[] = []
  for (let s = Math.ceil(range.lo / step) * step; s <= range.hi; s += step) ticks.push(s === 0 ? 0 : s)
  return ticks
}

function minutesSeconds(second: number): { sign: string; m: number; ss: string } {
  const total = Math.abs(Math.round(second))
  return { sign: second < 0 && total > 0 ? '-' : '', m: Math.floor(total / 60), ss: String(total % 60).padStart(2, '0') }
}

/** A time tick's label: "{m}m" on whole minutes, else "{m}:{ss}"; preview ticks carry a minus. */
export function timeTickLabel(second: number): string {
  const { sign, m, ss } = minutesSeconds(second)
  return ss === '00' ? `${sign}${m}m` : `${sign}${m}:${ss}`
}

/** The cursor's time, "{m}:{ss}" of the rounded second. */
export function cursorLabel(second: number): string {
  const { sign, m, ss } = minutesSeconds(second)
  return `${sign}${m}:${ss}`
}

/** The fill of a perceived-exertion marker. */
export function rpeFill(value: number): string {
  if (value <= 4) return 'var(--color-success, #30d158)'
  if (value <= 6) return 'var(--color-caution, #ffd60a)'
  if (value <= 8) return 'var(--color-warning, #ff9f0a)'
  return 'var(--color-danger, #ff453a)'
}

/** The corners of the marker diamond at x. */
export function rpeDiamond(x: number, svg: (x: number) => string): string {
  return `${svg(x)},28 ${svg(x + 6)},34 ${svg(x)},40 ${svg(x - 6)},34`
}
