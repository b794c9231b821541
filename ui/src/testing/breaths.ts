// Breath histories for the tests of the tiles and the chart.
import type { HistoryPoint } from '../live/historyPoint'

export function breath(second: number, values: Partial<HistoryPoint> = {}): HistoryPoint {
  return {
    second,
    vo2: 2000,
    vco2: 1800,
    rer: 0.9,
    caloriesPerMin: 10,
    fatPct: 30,
    carbPct: 70,
    breathRate: 30,
    minuteVentilation: 60,
    tidalVolumeMl: 2000,
    power: 200,
    hr: 150,
    cadence: 90,
    ...values,
  }
}

/** Breaths every `step` seconds from `from`, each with the values `at(second, i)` gives. */
export function breaths(count: number, step: number, at: (second: number, i: number) => Partial<HistoryPoint> = () => ({}), from = 0): HistoryPoint[] {
  return Array.from({ length: count }, (_, i) => breath(from + i * step, at(from + i * step, i)))
}

/** A repeatable pseudo-random sequence in [0, 1). */
export function seeded(seed: number): () => number {
  let s = seed >>> 0
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0
    return s / 2 ** 32
  }
}
