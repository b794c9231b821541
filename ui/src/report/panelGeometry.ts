// Where a panel of the nine-panel plot draws: view box, plot area, value
// ranges, ticks, and every series as view-box coordinates.
import { formatNumber } from '../ground/format'
import type { Panel, PanelAxis } from './wasserman'

export interface Range {
  lo: number
  hi: number
}

export interface DrawnAxis {
  range: Range
  ticks: number[]
  /** Decimals of the tick labels: those of the tick step. */
  decimals: number
  color: string
  series: { name: string; nameKey?: string; color: string; points: [number, number][] }[]
}

export interface PanelLayout {
  width: number
  height: number
  plot: { left: number; right: number; top: number; bottom: number }
  x: Range | null
  xTicks: number[]
  xDecimals: number
  left: DrawnAxis | null
  right: DrawnAxis | null
  fontSize: number
  strokeWidth: number
  dotRadius: number
}

/** The tick step over lo … hi: the first of 1, 2, 2.5, 5 or 10 times a power
 *  of ten that is at least (hi − lo)/count; 0 for an empty span. */
export function niceStep(lo: number, hi: number, count: number): number {
  if (!(hi - lo > 0)) return 0
  const raw = (hi - lo) / count
  const magnitude = 10 ** Math.floor(Math.log10(raw))
  return [1, 2, 2.5, 5, 10].map((f) => f * magnitude).find((s) => s >= raw) ?? 10 * magnitude
}

/** Ticks at whole multiples of the nice step, about `count` of them over lo … hi. */
export function niceTicks(lo: number, hi: number, count: number): number[] {
  const step = niceStep(lo, hi, count)
  if (step === 0) return [lo]
  const ticks: number[] = []
  for (let v = Math.ceil(lo / step) * step; v <= hi + 1e-9; v += step) ticks.push(Math.round(v / step) * step)
  return ticks
}

/** Decimals that write every multiple of a step exactly: none for 5 or 1000,
 *  1 for 2.5 or 0.5, 2 for 0.25. */
export function stepDecimals(step: number): number {
  if (!(step > 0) || !Number.isFinite(step)) return 0
  for (let d = 0; d < 12; d++) {
    const scaled = step * 10 ** d
    if (Math.abs(scaled - Math.round(scaled)) < 1e-6 * Math.max(1, scaled)) return d
  }
  return 12
}

/** A tick's label: 0 as "0", every other tick with its axis's decimals, in
 *  the interface language. */
export function tickLabel(value: number, decimals: number): string {
  return value === 0 ? formatNumber(0) : formatNumber(value, decimals)
}

// The span of the x (at 0) or y (at 1) values of an axis's series, widened by `e`.
function widen(e: Range, axis: PanelAxis | undefined, at: 0 | 1): Range {
  for (const s of axis?.series ?? []) {
    for (const point of s.values) {
      const v = point[at]
      if (v < e.lo) e.lo = v
      if (v > e.hi) e.hi = v
    }
  }
  return e
}
const emptyRange = (): Range => ({ lo: Number.POSITIVE_INFINITY, hi: Number.NEGATIVE_INFINITY })
const found = (e: Range): Range | null => (e.lo <= e.hi ? e : null)

/** The x range of a panel: its values' span, for dots from 0 or below;
 *  a span of one value v gives v − 1 … v + 1. */
export function xRange(panel: Panel): Range | null {
  const e = found(widen(widen(emptyRange(), panel.left, 0), panel.right, 0))
  if (!e) return null
  const lo = panel.style === 'dots' ? Math.min(0, e.lo) : e.lo
  return e.hi > lo ? { lo, hi: e.hi } : { lo: lo - 1, hi: e.hi + 1 }
}

/** An axis's y range with 5 % padding; a panel that includes 0 keeps an exact 0 at the bottom. */
export function yRange(axis: PanelAxis | undefined, includesZero: boolean): Range | null {
  const e = found(widen(emptyRange(), axis, 1))
  if (!e) return null
  let { lo, hi } = e
  if (includesZero) lo = Math.min(0, lo)
  if (hi <= lo) {
    lo -= 1
    hi += 1
  }
  const pad = 0.05 * (hi - lo)
  return { lo: includesZero && lo === 0 ? 0 : lo - pad, hi: hi + pad }
}

const same = (v: number) => v

/** A line as drawn at view-box resolution: per unit-wide column its first,
 *  lowest, highest and last point in their order (the same picture with at
 *  most four points a column, however many breaths). Given `sx` and `sy`, the
 *  values are placed by them first (only the points kept are made). */
export function reduceLine(values: readonly (readonly [number, number])[], sx: (v: number) => number = same, sy: (v: number) => number = same): [number, number][] {
  const out: [number, number][] = []
  const n = values.length
  if (n === 0) return out
  const xs = new Float64Array(n)
  const ys = new Float64Array(n)
  for (let k = 0; k < n; k++) {
    xs[k] = sx(values[k][0])
    ys[k] = sy(values[k][1])
  }
  const keep = (k: number) => out.push([xs[k], ys[k]])
  let i = 0
  while (i < n) {
    const column = Math.floor(xs[i])
    let j = i
    let lo = i
    let hi = i
    while (j + 1 < n && Math.floor(xs[j + 1]) === column) {
      j++
      if (ys[j] < ys[lo]) lo = j
      if (ys[j] > ys[hi]) hi = j
    }
    // i, then lo and hi in their order, then j; each once.
    keep(i)
    const first = Math.min(lo, hi)
    const second = Math.max(lo, hi)
    if (first !== i) keep(first)
    if (second !== first && second !== i) keep(second)
    if (j !== second && j !== i) keep(j)
    i = j + 1
  }
  return out
}

/** Dots as drawn: one per half view-box unit, the first of those that fall on
 *  it. Given `sx` and `sy`, the values are placed by them first. */
export function reduceDots(values: readonly (readonly [number, number])[], sx: (v: number) => number = same, sy: (v: number) => number = same): [number, number][] {
  const seen = new Set<number>()
  const out: [number, number][] = []
  for (const [vx, vy] of values) {
    const x = sx(vx)
    const y = sy(vy)
    const key = Math.round(x * 2) * 100_000 + Math.round(y * 2)
    if (seen.has(key)) continue
    seen.add(key)
    out.push([x, y])
  }
  return out
}

export function panelLayout(panel: Panel, large: boolean): PanelLayout {
  const width = large ? 880 : 320
  const height = large ? 480 : 200
  const rightRange = yRange(panel.right, panel.includesZero)
  const plot = { left: 42, right: width - (panel.right ? 42 : 12), top: 10, bottom: height - 28 }
  const x = xRange(panel)
  const sx = (v: number) => (x ? plot.left + ((v - x.lo) / (x.hi - x.lo)) * (plot.right - plot.left) : plot.left)
  const axis = (a: PanelAxis | undefined, range: Range | null): DrawnAxis | null => {
    if (!a || !range) return null
    const sy = (v: number) => plot.bottom - ((v - range.lo) / (range.hi - range.lo)) * (plot.bottom - plot.top)
    const count = large ? 6 : 4
    return {
      range,
      ticks: niceTicks(range.lo, range.hi, count),
      decimals: stepDecimals(niceStep(range.lo, range.hi, count)),
      color: a.series[0]?.color ?? 'currentColor',
      series: a.series.map((s) => {
        const points = panel.style === 'line' ? reduceLine(s.values, sx, sy) : reduceDots(s.values, sx, sy)
        return { name: s.name, nameKey: s.nameKey, color: s.color, points }
      }),
    }
  }
  return {
    width,
    height,
    plot,
    x,
    xTicks: x ? niceTicks(x.lo, x.hi, large ? 8 : 4) : [],
    xDecimals: x ? stepDecimals(niceStep(x.lo, x.hi, large ? 8 : 4)) : 0,
    left: axis(panel.left, yRange(panel.left, panel.includesZero)),
    right: axis(panel.right, rightRange),
    fontSize: large ? 11 : 9,
    strokeWidth: large ? 1.8 : 1.4,
    dotRadius: large ? 1.8 : 1.2,
  }
}

const layoutsKept = new WeakMap<Panel, { small?: PanelLayout; large?: PanelLayout }>()

/** panelLayout of a panel that is never changed, made once per size and kept with the panel. */
export function panelLayoutOf(panel: Panel, large: boolean): PanelLayout {
  let kept = layoutsKept.get(panel)
  if (!kept) layoutsKept.set(panel, (kept = {}))
  const size = large ? 'large' : 'small'
  return (kept[size] ??= panelLayout(panel, large))
}

/** The view-box y of a value on a drawn axis. */
export function axisY(layout: PanelLayout, axis: DrawnAxis, value: number): number {
  const { top, bottom } = layout.plot
  return bottom - ((value - axis.range.lo) / (axis.range.hi - axis.range.lo)) * (bottom - top)
}

/** The view-box x of a value. */
export function axisX(layout: PanelLayout, value: number): number {
  const x = layout.x
  if (!x) return layout.plot.left
  return layout.plot.left + ((value - x.lo) / (x.hi - x.lo)) * (layout.plot.right - layout.plot.left)
}
