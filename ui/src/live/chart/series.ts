// The combined chart's series, in legend order.
import type { HistoryPoint } from '../historyPoint'

export type Axis = 'left' | 'right' | 'overlay'

export interface SeriesDef {
  key: string
  /** The label, or the message key of the label when `translate` is set. */
  label: string
  translate?: boolean
  colour: string
  axis: Axis
  unit: string
  /** Decimals of the legend value. */
  decimals: number
  /** Decimals kept in the drawn points. */
  precision: number
  shownAtStart: boolean
  value: (p: HistoryPoint) => number | null
}

function num(v: number | null | undefined): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}

function veRatio(p: HistoryPoint, gas: number): number | null {
  return p.minuteVentilation > 0 && gas > 0 ? p.minuteVentilation / (gas / 1000) : null
}

export const SERIES: readonly SeriesDef[] = [
  { key: 'vo2', label: 'VO₂', colour: 'var(--color-metric-vo2, #0a84ff)', axis: 'left', unit: 'mL/min', decimals: 0, precision: 1, shownAtStart: true, value: (p) => num(p.vo2) },
  { key: 'vco2', label: 'VCO₂', colour: 'var(--color-metric-vco2, #ff9f0a)', axis: 'left', unit: 'mL/min', decimals: 0, precision: 1, shownAtStart: true, value: (p) => num(p.vco2) },
  { key: 'veVo2', label: 'VE/VO₂', colour: 'var(--color-metric-ve-vo2, #40c8e0)', axis: 'right', unit: '', decimals: 1, precision: 2, shownAtStart: true, value: (p) => veRatio(p, p.vo2) },
  { key: 'veVco2', label: 'VE/VCO₂', colour: 'var(--color-metric-ve-vco2, #30d158)', axis: 'right', unit: '', decimals: 1, precision: 2, shownAtStart: true, value: (p) => veRatio(p, p.vco2) },
  { key: 'hr', label: 'chart.hr', translate: true, colour: 'var(--color-metric-hr, #ff375f)', axis: 'overlay', unit: 'bpm', decimals: 0, precision: 1, shownAtStart: false, value: (p) => num(p.hr) },
  { key: 'power', label: 'chart.power', translate: true, colour: 'var(--color-metric-power, #ffd60a)', axis: 'overlay', unit: 'W', decimals: 0, precision: 1, shownAtStart: false, value: (p) => num(p.power) },
  { key: 'rer', label: 'RER', colour: 'var(--color-metric-rer, #bf5af2)', axis: 'overlay', unit: '', decimals: 2, precision: 3, shownAtStart: false, value: (p) => num(p.rer) },
]

/** The five-breath mean (i − 2 … i + 2) of the non-null values, or null. */
export function smoothAt(values: ArrayLike<number>, i: number, count = values.length): number | null {
  let sum = 0
  let n = 0
  for (let j = Math.max(0, i - 2); j <= Math.min(count - 1, i + 2); j++) {
    const v = values[j]
    if (!Number.isNaN(v)) {
      sum += v
      n++
    }
  }
  return n > 0 ? sum / n : null
}
