// Ventilatory thresholds (VT1, VT2) and the point of peak fat oxidation from
// a session's breath-by-breath readings. Pure: every gap in the data becomes
// an issue record or a missing value, never an exception or NaN.
//
// VT1 comes from the V-slope (VCO2 against VO2, two straight segments) or,
// when enough 20-W power bins exist, from the lowest ventilatory equivalent
// for O2; VT2 from the second V-slope (VE against VCO2) or from a steady fall
// of end-tidal CO2 to the end of the ramp. FatMax from the last 90 s of
// constant-power steps, or from the power bins of a ramp.

export interface ThresholdReading {
  second: number
  vo2MlMin: number | null
  vco2MlMin: number | null
  veStpd: number | null
  heartRateBpm: number | null
  powerWatts: number | null
  endTidalCo2Pct: number | null
}

/** One usable breath (or a smoothed one). */
export interface AnalysisPoint {
  t: number
  vo2: number
  vco2: number
  ve: number
  rer: number
  hr: number | null
  power: number | null
  petco2: number | null
  fat: number
}

export interface ThresholdRange {
  powerLo: number
  powerHi: number
  hrLo: number | null
  hrHi: number | null
}

export interface ThresholdPoint {
  power: number | null
  hr: number | null
  vo2: number
  pctVo2peak: number | null
  range: ThresholdRange | null
}

export interface FatMax {
  power: number | null
  hr: number | null
  vo2: number
  fatGMin: number
  pctVo2peak: number | null
  zone: [number, number] | null
}

export interface PowerStep {
  t0: number
  t1: number
  power: number
  durS: number
}

export interface CurvePoint {
  power: number
  hr: number | null
}

export type ThresholdIssue =
  | { code: 'too_short' }
  | { code: 'no_power' }
  | { code: 'vt1_out_of_range'; pctVo2peak: number }
  | { code: 'vt2_out_of_range'; power: number; pctVo2peak: number }
  | { code: 'too_close'; vt1Power: number; vt2Power: number }
  | { code: 'vt2_without_vt1' }

export interface ThresholdAnalysis {
  vo2peak: number | null
  vt1: ThresholdPoint | null
  vt2: ThresholdPoint | null
  fatmax: FatMax | null
  steps: PowerStep[]
  curve: CurvePoint[]
  peakPower: number | null
  issues: ThresholdIssue[]
}

export const FAT_VO2_COEFFICIENT = 1.695
export const FAT_VCO2_COEFFICIENT = 1.701
const FATMAX_ZONE_FRACTION = 0.9
const SMOOTHING_WINDOW_S = 30
const DEFAULT_RANGE_HALF_WIDTH_W = 10
const MIN_STEPS = 4
const MIN_POWER_W = 5
const MIN_RAMP_POINTS = 12
const BIN_WIDTH_W = 20
const MIN_BIN_POINTS = 3
const MIN_VE_BINS = 6
const STEP_BIN_S = 15
const STEP_MIN_DURATION_S = 90
const STEP_TOLERANCE_W = 10
const STEP_MIN_POWER_W = 20
const STEP_END_S = 90
const STEP_END_MIN_POINTS = 5

/** Fat oxidation in g/min from VO2 and VCO2 in L/min. */
export function fatOxidationRate(vo2L: number, vco2L: number): number {
  return Math.max(0, FAT_VO2_COEFFICIENT * vo2L - FAT_VCO2_COEFFICIENT * vco2L)
}

const finite = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v)

function mean(values: readonly number[]): number {
  let sum = 0
  for (const v of values) sum += v
  return sum / values.length
}

/** Mean of the values that are not null, or `fallback` when none are. */
function meanOr<T>(values: readonly (number | null)[], fallback: T): number | T {
  let sum = 0
  let count = 0
  for (const v of values) {
    if (v === null) continue
    sum += v
    count++
  }
  return count > 0 ? sum / count : fallback
}

/** The highest of the values; a loop, as a spread of a long session's
 *  values would exceed the engine's limit on arguments. */
function highest<T>(items: readonly T[], value: (item: T) => number): number {
  let best = Number.NEGATIVE_INFINITY
  for (const item of items) best = Math.max(best, value(item))
  return best
}

const ratioOrZero = (num: number, den: number) => (den > 0 ? num / den : 0)
const nonZero = (v: number | null) => (v === null || v === 0 ? null : v)

function analysisPoints(readings: readonly ThresholdReading[]): AnalysisPoint[] {
  const points: AnalysisPoint[] = []
  for (const r of readings) {
    const { vo2MlMin: vo2, vco2MlMin: vco2, veStpd: ve } = r
    if (!finite(r.second) || !finite(vo2) || !finite(vco2) || !finite(ve) || vo2 <= 0 || vco2 <= 0) continue
    points.push({
      t: r.second,
      vo2,
      vco2,
      ve,
      rer: vco2 / vo2,
      hr: finite(r.heartRateBpm) ? r.heartRateBpm : null,
      power: finite(r.powerWatts) ? r.powerWatts : null,
      petco2: finite(r.endTidalCo2Pct) ? r.endTidalCo2Pct : null,
      fat: 0,
    })
  }
  return points.sort((a, b) => a.t - b.t)
}

/** Each point replaced by the means of the points within ±window/2 seconds
 *  (points sorted by time). */
export function smoothCentered(points: readonly AnalysisPoint[], windowS: number = SMOOTHING_WINDOW_S): AnalysisPoint[] {
  const half = windowS / 2
  let lo = 0
  let hi = 0
  return points.map((p) => {
    while (points[lo].t < p.t - half) lo++
    while (hi < points.length && points[hi].t <= p.t + half) hi++
    const inWindow = points.slice(lo, hi)
    const vo2 = mean(inWindow.map((q) => q.vo2))
    const vco2 = mean(inWindow.map((q) => q.vco2))
    const petco2 = meanOr(inWindow.map((q) => q.petco2), null)
    return {
      t: p.t,
      vo2,
      vco2,
      ve: mean(inWindow.map((q) => q.ve)),
      rer: ratioOrZero(vco2, vo2),
      hr: meanOr(inWindow.map((q) => q.hr), null),
      power: meanOr(inWindow.map((q) => q.power), null),
      petco2: petco2 === 0 ? null : petco2,
      fat: fatOxidationRate(vo2 / 1000, vco2 / 1000),
    }
  })
}

/** The loaded part of a test: from the first point above 5 W up to the first
 *  point of highest power (a cool-down is dropped). */
export function rampPart(points: readonly AnalysisPoint[]): AnalysisPoint[] {
  const loaded = points.filter((p) => (p.power ?? 0) > MIN_POWER_W)
  if (loaded.length === 0) return [...points]
  let top = 0
  for (let i = 1; i < loaded.length; i++) if ((loaded[i].power ?? 0) > (loaded[top].power ?? 0)) top = i
  return loaded.slice(0, top + 1)
}

/** The index where a second straight segment, steeper than the first, best
 *  continues the first (least squares); null when there is none. */
export function twoSegmentBreakpoint(x: readonly number[], y: readonly number[]): number | null {
  const n = Math.min(x.length, y.length)
  const k = Math.max(3, Math.floor(0.15 * n))
  if (n < 2 * k) return null
  const sx = new Float64Array(n + 1)
  const sy = new Float64Array(n + 1)
  const sxx = new Float64Array(n + 1)
  const sxy = new Float64Array(n + 1)
  const syy = new Float64Array(n + 1)
  for (let i = 0; i < n; i++) {
    sx[i + 1] = sx[i] + x[i]
    sy[i + 1] = sy[i] + y[i]
    sxx[i + 1] = sxx[i] + x[i] * x[i]
    sxy[i + 1] = sxy[i] + x[i] * y[i]
    syy[i + 1] = syy[i] + y[i] * y[i]
  }
  const fit = (from: number, to: number): { slope: number; error: number } => {
    const m = to - from
    const X = sx[to] - sx[from]
    const Y = sy[to] - sy[from]
    const XX = sxx[to] - sxx[from]
    const XY = sxy[to] - sxy[from]
    const YY = syy[to] - syy[from]
    const d = m * XX - X * X
    if (m < 2 || Math.abs(d) < 1e-12) return { slope: Number.NaN, error: Number.POSITIVE_INFINITY }
    const b = (m * XY - X * Y) / d
    const a = (Y - b * X) / m
    const e = YY + b * b * XX + m * a * a - 2 * b * XY - 2 * a * Y + 2 * a * b * X
    return { slope: b, error: Math.max(0, e) }
  }
  let best: number | null = null
  let bestError = Number.POSITIVE_INFINITY
  for (let s = k; s <= n - k - 1; s++) {
    const first = fit(0, s)
    const second = fit(s, n)
    if (!(second.slope > first.slope)) continue
    const error = first.error + second.error
    if (best === null || error < bestError) {
      best = s
      bestError = error
    }
  }
  return best
}

/** Stretches of constant power (15-s bins within 10 W of the stretch's first
 *  bin, 90 s at least) up to the first of the highest power. */
export function detectPowerSteps(readings: readonly { second: number; power: number | null }[]): PowerStep[] {
  const withPower = readings.filter((r): r is { second: number; power: number } => finite(r.power) && finite(r.second))
  if (withPower.length === 0) return []
  const last = highest(withPower, (r) => r.second)
  const sums = new Map<number, { sum: number; count: number }>()
  for (const r of withPower) {
    if (r.second < 0) continue
    const b = Math.floor(r.second / STEP_BIN_S) * STEP_BIN_S
    const bin = sums.get(b) ?? { sum: 0, count: 0 }
    bin.sum += r.power
    bin.count++
    sums.set(b, bin)
  }
  const bins: { start: number; power: number }[] = []
  for (let b = 0; b <= last; b += STEP_BIN_S) {
    const bin = sums.get(b)
    if (bin) bins.push({ start: b, power: bin.sum / bin.count })
  }
  const steps: PowerStep[] = []
  let group: typeof bins = []
  const close = () => {
    if (group.length === 0) return
    const t0 = group[0].start
    const t1 = group[group.length - 1].start + STEP_BIN_S
    if (t1 - t0 >= STEP_MIN_DURATION_S) steps.push({ t0, t1, power: mean(group.map((g) => g.power)), durS: t1 - t0 })
    group = []
  }
  for (const bin of bins) {
    if (group.length > 0 && Math.abs(bin.power - group[0].power) >= STEP_TOLERANCE_W) close()
    group.push(bin)
  }
  close()
  const kept = steps.filter((s) => s.power >= STEP_MIN_POWER_W)
  let top = -1
  for (let i = 0; i < kept.length; i++) if (top < 0 || kept[i].power > kept[top].power) top = i
  return kept.slice(0, top + 1)
}

/** Means over a group of points: what FatMax and the ventilatory-equivalent
 *  method read. */
interface MeanPoint {
  power: number
  vo2: number
  vco2: number
  ve: number
  rer: number
  fat: number
  hr: number
  petco2: number
}

export function stepEndMeans(smoothed: readonly AnalysisPoint[], steps: readonly PowerStep[]): MeanPoint[] {
  const out: MeanPoint[] = []
  for (const step of steps) {
    const end = smoothed.filter((p) => p.t >= step.t1 - STEP_END_S && p.t < step.t1)
    if (end.length < STEP_END_MIN_POINTS) continue
    const vo2 = mean(end.map((p) => p.vo2))
    const vco2 = mean(end.map((p) => p.vco2))
    out.push({
      power: step.power,
      vo2,
      vco2,
      ve: mean(end.map((p) => p.ve)),
      rer: ratioOrZero(vco2, vo2),
      fat: fatOxidationRate(vo2 / 1000, vco2 / 1000),
      hr: meanOr(end.map((p) => p.hr), 0),
      petco2: meanOr(end.map((p) => p.petco2), 0),
    })
  }
  return out
}

/** Points in 20-W bins (at least 3 points each), ascending. */
export function powerBins(points: readonly AnalysisPoint[]): MeanPoint[] {
  const bins = new Map<number, AnalysisPoint[]>()
  for (const p of points) {
    if (p.power === null) continue
    const key = Math.floor(p.power / BIN_WIDTH_W)
    const bin = bins.get(key)
    if (bin) bin.push(p)
    else bins.set(key, [p])
  }
  return [...bins.entries()]
    .sort((a, b) => a[0] - b[0])
    .filter(([, bin]) => bin.length >= MIN_BIN_POINTS)
    .map(([, bin]) => ({
      power: mean(bin.map((p) => p.power as number)),
      fat: mean(bin.map((p) => p.fat)),
      vo2: mean(bin.map((p) => p.vo2)),
      vco2: mean(bin.map((p) => p.vco2)),
      ve: mean(bin.map((p) => p.ve)),
      rer: mean(bin.map((p) => p.rer)),
      hr: meanOr(bin.map((p) => p.hr), 0),
      petco2: meanOr(bin.map((p) => p.petco2), 0),
    }))
}

/** The power range of the bins i … j of a list: halfway to the neighbours,
 *  or 10 W beyond at either end. */
function binRange(bins: readonly MeanPoint[], i: number, j: number): [number, number] {
  const lo = i > 0 ? (bins[i - 1].power + bins[i].power) / 2 : bins[i].power - DEFAULT_RANGE_HALF_WIDTH_W
  const hi = j < bins.length - 1 ? (bins[j].power + bins[j + 1].power) / 2 : bins[j].power + DEFAULT_RANGE_HALF_WIDTH_W
  return [lo, hi]
}

/** The heart rate at a power along the curve (linear between its points,
 *  held beyond its ends); null with fewer than two points of known HR. */
export function hrAtPower(curve: readonly CurvePoint[], power: number): number | null {
  const known = curve.filter((c): c is { power: number; hr: number } => c.hr !== null).sort((a, b) => a.power - b.power)
  if (known.length < 2 || !finite(power)) return null
  if (power <= known[0].power) return known[0].hr
  const last = known[known.length - 1]
  if (power >= last.power) return last.hr
  const i = known.findIndex((c) => c.power >= power)
  const a = known[i - 1]
  const b = known[i]
  if (b.power === a.power) return b.hr
  return a.hr + ((b.hr - a.hr) * (power - a.power)) / (b.power - a.power)
}

/** Whether the analysis would find no power to work with (the issue
 *  `no_power`), without running it. */
export function lacksPower(readings: readonly ThresholdReading[]): boolean {
  const points = analysisPoints(readings)
  return points.length > 0 && !points.some((p) => (p.power ?? 0) > MIN_POWER_W)
}

export function analyzeThresholds(readings: readonly ThresholdReading[]): ThresholdAnalysis {
  const result: ThresholdAnalysis = { vo2peak: null, vt1: null, vt2: null, fatmax: null, steps: [], curve: [], peakPower: null, issues: [] }
  const points = analysisPoints(readings)
  if (points.length === 0) {
    result.issues.push({ code: 'too_short' })
    return result
  }

  const smoothed = smoothCentered(points, SMOOTHING_WINDOW_S)
  const vo2peak = highest(smoothed, (p) => p.vo2)
  result.vo2peak = vo2peak
  if (!points.some((p) => (p.power ?? 0) > MIN_POWER_W)) {
    result.issues.push({ code: 'no_power' })
    return result
  }

  const pct = (vo2: number) => (vo2peak > 0 ? (100 * vo2) / vo2peak : null)
  const thresholdOf = (p: { power: number | null; hr: number | null; vo2: number }): ThresholdPoint => ({
    power: p.power,
    hr: nonZero(p.hr),
    vo2: p.vo2,
    pctVo2peak: pct(p.vo2),
    range: null,
  })

  // V-slope.
  const ramp = rampPart(smoothed)
  let vt1: ThresholdPoint | null = null
  let vt2: ThresholdPoint | null = null
  const ranges = new Map<ThresholdPoint, [number, number]>()
  if (ramp.length >= MIN_RAMP_POINTS) {
    const i1 = twoSegmentBreakpoint(ramp.map((p) => p.vo2), ramp.map((p) => p.vco2))
    if (i1 !== null) vt1 = thresholdOf(ramp[i1])
    const rest = ramp.slice(i1 ?? 0)
    if (rest.length >= MIN_RAMP_POINTS) {
      const i2 = twoSegmentBreakpoint(rest.map((p) => p.vco2), rest.map((p) => p.ve))
      if (i2 !== null) vt2 = thresholdOf(rest[i2])
    }
  } else {
    result.issues.push({ code: 'too_short' })
  }

  // FatMax from the ends of constant-power steps, or from the ramp's bins.
  result.steps = detectPowerSteps(points.map((p) => ({ second: p.t, power: p.power })))
  const candidates = (result.steps.length >= MIN_STEPS ? stepEndMeans(smoothed, result.steps) : powerBins(ramp)).filter((c) => c.fat > 0)
  if (candidates.length > 0) {
    let best = candidates[0]
    for (const c of candidates) if (c.fat > best.fat) best = c
    const near = candidates.filter((c) => c.fat >= FATMAX_ZONE_FRACTION * best.fat).map((c) => c.power)
    result.fatmax = {
      power: best.power,
      hr: nonZero(best.hr),
      vo2: best.vo2,
      fatGMin: best.fat,
      pctVo2peak: pct(best.vo2),
      zone: [Math.min(...near), Math.max(...near)],
    }
  }

  const bins = powerBins(ramp)
  result.curve = bins.map((b) => ({ power: b.power, hr: nonZero(b.hr) }))
  let peakPower: number | null = null
  for (const p of points) if (p.power !== null && (peakPower === null || p.power > peakPower)) peakPower = p.power
  result.peakPower = peakPower

  // Ventilatory equivalents: the lowest VE/VO2 before the last two bins is VT1.
  if (bins.length >= MIN_VE_BINS) {
    const veVo2 = bins.map((b) => (b.vo2 > 0 ? b.ve / (b.vo2 / 1000) : 1e9))
    const last = bins.length - 1
    let low = 0
    for (let i = 1; i < last; i++) if (veVo2[i] < veVo2[low]) low = i
    if (low <= last - 2) {
      vt1 = thresholdOf(bins[low])
      vt2 = null
      const limit = 1.03 * veVo2[low]
      let from = low
      let to = low
      while (from > 0 && veVo2[from - 1] <= limit) from--
      while (to < last && veVo2[to + 1] <= limit) to++
      ranges.set(vt1, binRange(bins, from, to))
      const petco2 = bins.map((b) => b.petco2)
      if (petco2.slice(low).every((v) => v > 0)) {
        for (let e = low; e <= last - 2; e++) {
          let falling = true
          for (let i = e + 1; i <= last && falling; i++) falling = petco2[i] <= petco2[i - 1]
          if (falling && petco2[e] - petco2[last] >= 0.3) {
            vt2 = thresholdOf(bins[e])
            ranges.set(vt2, binRange(bins, e, e))
            break
          }
        }
      }
    }
  }

  // Plausibility.
  if (vt1 && vt1.pctVo2peak !== null && (vt1.pctVo2peak < 40 || vt1.pctVo2peak > 70)) {
    result.issues.push({ code: 'vt1_out_of_range', pctVo2peak: vt1.pctVo2peak })
    vt1 = null
  }
  if (vt2 && vt2.pctVo2peak !== null && (vt2.pctVo2peak < 72 || vt2.pctVo2peak > 92)) {
    result.issues.push({ code: 'vt2_out_of_range', power: vt2.power ?? 0, pctVo2peak: vt2.pctVo2peak })
    vt2 = null
  }
  if (vt1 && vt2) {
    if (vt1.power && vt2.power && vt2.power - vt1.power < 0.1 * vt1.power) {
      result.issues.push({ code: 'too_close', vt1Power: vt1.power, vt2Power: vt2.power })
      vt1 = null
      vt2 = null
    }
  } else if (vt2) {
    result.issues.push({ code: 'vt2_without_vt1' })
    vt2 = null
  }

  for (const threshold of [vt1, vt2]) {
    if (!threshold || threshold.power === null) continue
    const [powerLo, powerHi] = ranges.get(threshold) ?? [threshold.power - DEFAULT_RANGE_HALF_WIDTH_W, threshold.power + DEFAULT_RANGE_HALF_WIDTH_W]
    threshold.range = { powerLo, powerHi, hrLo: hrAtPower(result.curve, powerLo), hrHi: hrAtPower(result.curve, powerHi) }
  }
  result.vt1 = vt1
  result.vt2 = vt2
  return result
}
