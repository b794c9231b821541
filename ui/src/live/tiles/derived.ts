// Values derived from the current breath and the breath history. Every
// function answers null when an input is missing. The history is in time
// order (oldest first), so the windowed ones read only the breaths of their
// window: their cost does not grow with the session.
import { positive, type HistoryPoint } from '../historyPoint'

const WATER_VAPOUR_MMHG = 47
const MMHG_PER_HPA = 0.750062
const KJ_PER_LITRE_O2 = 20.9
const MINUTES_PER_DAY = 1440

function finite(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

/** Fat and carbohydrate oxidation in g/min from VO2 and VCO2 in mL/min. */
export function fatCarbOxidation(vo2: number | null, vco2: number | null): { fat: number; carb: number } | null {
  if (!finite(vo2) || !finite(vco2)) return null
  const o2 = vo2 / 1000
  const co2 = vco2 / 1000
  return { fat: Math.max(0, 1.67 * o2 - 1.67 * co2), carb: Math.max(0, 4.55 * co2 - 3.21 * o2) }
}

/** Energy expenditure at the current rate, in kcal per day. */
export function dailyEnergy(vo2: number | null, vco2: number | null): number | null {
  if (!finite(vo2) || !finite(vco2)) return null
  return ((3.941 * vo2 + 1.106 * vco2) / 1000) * MINUTES_PER_DAY
}

/** Partial pressure in mmHg of a gas fraction (%) at a pressure in hPa, saturated with water vapour. */
export function partialPressureMmHg(pct: number | null, hPa: number | null): number | null {
  if (!finite(pct) || !finite(hPa)) return null
  return (pct / 100) * (hPa * MMHG_PER_HPA - WATER_VAPOUR_MMHG)
}

/** VO2 (mL/min) per watt. */
export function economy(vo2: number | null, power: number | null): number | null {
  const watts = positive(power)
  return finite(vo2) && watts !== null ? vo2 / watts : null
}

/** Mechanical power as a share (%) of the metabolic power. */
export function grossEfficiency(power: number | null, vo2: number | null): number | null {
  const watts = positive(power)
  const o2 = positive(vo2)
  if (watts === null || o2 === null) return null
  return ((watts * 60) / 1000 / ((o2 / 1000) * KJ_PER_LITRE_O2)) * 100
}

/** `a / b`, null when either is missing or b is 0. */
export function ratio(a: number | null, b: number | null): number | null {
  if (!finite(a) || !finite(b) || b === 0) return null
  return a / b
}

/** Index of the first breath whose second is at or after `second`. */
export function firstIndexFrom(history: readonly HistoryPoint[], second: number): number {
  let lo = 0
  let hi = history.length
  while (lo < hi) {
    const mid = (lo + hi) >>> 1
    if (history[mid].second < second) lo = mid + 1
    else hi = mid
  }
  return lo
}

/** The breaths of the last `seconds` (second above last second − seconds). */
function lastWindowStart(history: readonly HistoryPoint[], seconds: number): number {
  if (history.length === 0) return 0
  const from = history[history.length - 1].second - seconds
  let i = history.length
  while (i > 0 && history[i - 1].second > from) i--
  return i
}

/** Coefficient of variation (%) of the tidal volumes of the last `seconds`;
 *  null with fewer than `minBreaths` breaths. */
export function tidalVolumeCv(history: readonly HistoryPoint[], seconds = 60, minBreaths = 8): number | null {
  const values: number[] = []
  for (let i = lastWindowStart(history, seconds); i < history.length; i++) {
    const v = positive(history[i].tidalVolumeMl)
    if (v !== null) values.push(v)
  }
  if (values.length < minBreaths) return null
  const mean = values.reduce((a, b) => a + b, 0) / values.length
  const variance = values.reduce((a, v) => a + (v - mean) ** 2, 0) / (values.length - 1)
  return (Math.sqrt(variance) / mean) * 100
}

type NumericField = 'vo2' | 'vco2' | 'hr' | 'power' | 'etO2Pct' | 'etCo2Pct' | 'deviceRer' | 'tidalVolumeMl'

/** Mean of the field's values above 0 over the breaths with from ≤ second < to. */
export function windowMean(history: readonly HistoryPoint[], from: number, to: number, field: NumericField): number | null {
  let sum = 0
  let count = 0
  for (let i = firstIndexFrom(history, from); i < history.length && history[i].second < to; i++) {
    const v = positive(history[i][field])
    if (v !== null) {
      sum += v
      count++
    }
  }
  return count > 0 ? sum / count : null
}

/** Mean of the field's values above 0 over the last 30 s. */
export function last30sMean(history: readonly HistoryPoint[], field: 'etO2Pct' | 'etCo2Pct' | 'deviceRer'): number | null {
  let sum = 0
  let count = 0
  for (let i = lastWindowStart(history, 30); i < history.length; i++) {
    const v = positive(history[i][field])
    if (v !== null) {
      sum += v
      count++
    }
  }
  return count > 0 ? sum / count : null
}

export type TrendKind = 'improving' | 'stable_plus' | 'stable' | 'declining' | 'plateau'
export interface O2PulseTrend {
  kind: TrendKind
  arrow: string
  delta: number
}

function meanO2Pulse(history: readonly HistoryPoint[], from: number, to: number): number | null {
  let sum = 0
  let count = 0
  for (let i = from; i < to; i++) {
    const hr = positive(history[i].hr)
    const vo2 = positive(history[i].vo2)
    if (hr !== null && vo2 !== null) {
      sum += vo2 / hr
      count++
    }
  }
  return count > 0 ? sum / count : null
}

/** The O2 pulse of the last 8 breaths against the 8 before them. */
export function o2PulseTrend(history: readonly HistoryPoint[]): O2PulseTrend | null {
  const n = history.length
  if (n < 16) return null
  const m1 = meanO2Pulse(history, n - 8, n)
  const m0 = meanO2Pulse(history, n - 16, n - 8)
  if (m1 === null || m0 === null) return null
  const delta = m1 - m0
  if (delta > 1) return { kind: 'improving', arrow: '↑', delta }
  if (delta > 0.3) return { kind: 'stable_plus', arrow: '↗', delta }
  if (delta > -0.3) return { kind: 'stable', arrow: '→', delta }
  if (delta > -1) return { kind: 'declining', arrow: '↘', delta }
  return { kind: 'plateau', arrow: '↓', delta }
}

export interface Recovery {
  hrDrop: number | null
  vo2DropPct: number | null
  halfTimeSeconds: number | null
}

/** Heart-rate and VO2 recovery after the cool-down start `coolStart`, with the resting VO2 `baseline`. */
export function recoveryMetrics(history: readonly HistoryPoint[], coolStart: number, baseline: number | null): Recovery {
  const result: Recovery = { hrDrop: null, vo2DropPct: null, halfTimeSeconds: null }
  if (history.length === 0) return result
  const last = history[history.length - 1].second
  const c = coolStart
  const a = windowMean(history, c - 15, c, 'vo2')
  const h = windowMean(history, c - 15, c, 'hr')
  if (last >= c + 65) {
    const hrAfter = windowMean(history, c + 55, c + 65, 'hr')
    const vo2After = windowMean(history, c + 55, c + 65, 'vo2')
    if (h !== null && hrAfter !== null) result.hrDrop = h - hrAfter
    if (a !== null && vo2After !== null) result.vo2DropPct = ((a - vo2After) / a) * 100
  }
  if (a !== null && baseline !== null && a > baseline) {
    const level = baseline + (a - baseline) / 2
    const seconds: number[] = []
    const vo2s: number[] = []
    for (let i = firstIndexFrom(history, c); i < history.length; i++) {
      const v = positive(history[i].vo2)
      if (v === null) continue
      seconds.push(history[i].second)
      vo2s.push(v)
      const e = vo2s.length - 1
      if (e >= 2 && (vo2s[e] + vo2s[e - 1] + vo2s[e - 2]) / 3 <= level) {
        result.halfTimeSeconds = seconds[e - 1] - c
        break
      }
    }
  }
  return result
}

export interface VolumeText {
  value: string
  unit: string
}

/** A volume rate in mL/min, written in L/min from 1000 up. */
export function formatVolumeRate(x: number | null | undefined, format: (v: number, digits: number) => string): VolumeText {
  if (!finite(x)) return { value: '--', unit: 'mL/min' }
  if (Math.abs(x) >= 1000) return { value: format(x / 1000, 2), unit: 'L/min' }
  return { value: format(x, 0), unit: 'mL/min' }
}

/** A volume in mL, written in L from 1000 up. */
export function formatVolume(x: number | null | undefined, format: (v: number, digits: number) => string): VolumeText {
  if (!finite(x)) return { value: '--', unit: 'mL' }
  if (Math.abs(x) >= 1000) return { value: format(x / 1000, 2), unit: 'L' }
  return { value: format(x, 0), unit: 'mL' }
}
