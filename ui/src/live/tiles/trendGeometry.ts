// Geometry of a tile's trend plot in view-box units (1000 × 200).
import type { TrendRange } from './trendSeries'

export const TREND = { width: 1000, height: 200, left: 48, right: 12, top: 12, bottom: 24 } as const
const WIDTH = TREND.width - TREND.left - TREND.right
const HEIGHT = TREND.height - TREND.top - TREND.bottom

export interface TimeSpan {
  t0: number
  t1: number
}

/** From the first point's time to the last one's, at least 60 s. */
export function trendTimeSpan(first: number, last: number): TimeSpan {
  return { t0: first, t1: Math.max(last, first + 60) }
}

export function trendX(t: number, span: TimeSpan): number {
  return TREND.left + ((t - span.t0) / (span.t1 - span.t0)) * WIDTH
}

export function trendY(v: number, range: TrendRange): number {
  const clamped = Math.min(Math.max(v, range.lo), range.hi)
  return TREND.top + (1 - (clamped - range.lo) / (range.hi - range.lo)) * HEIGHT
}

const MINUTE_STEPS = [1, 2, 5, 10, 15, 30, 60]

/** Minutes between x labels: the first step that gives at most 8 intervals. */
export function trendMinuteStep(span: TimeSpan): number {
  const minutes = (span.t1 - span.t0) / 60
  return MINUTE_STEPS.find((k) => minutes / k <= 8) ?? 60
}

/** The x labels at whole multiples of the step, written "{minutes}′". */
export function trendTimeTicks(span: TimeSpan): { t: number; label: string }[] {
  const step = trendMinuteStep(span) * 60
  const ticks: { t: number; label: string }[] = []
  for (let t = Math.ceil(span.t0 / step) * step; t <= span.t1; t += step) ticks.push({ t, label: `${(t / 60) | 0}′` })
  return ticks
}

/** The decimals of a value text: the digits after the language's decimal separator. */
export function decimalsOf(text: string, separator: string): number {
  const at = text.lastIndexOf(separator)
  if (at < 0) return 0
  const digits = /^\d+/.exec(text.slice(at + 1))
  return digits ? digits[0].length : 0
}
