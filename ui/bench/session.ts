// The benchmarks' session: a breath a second for `count` breaths, a load that
// rises through the session, with heart rate, power and end-tidal gas.
import { chartModelFor } from '../src/live/chart/chartModel'
import { SERIES } from '../src/live/chart/series'
import type { HistoryPoint, LiveValues } from '../src/live/historyPoint'

export function session(count: number): HistoryPoint[] {
  let s = 12345
  const random = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32
  return Array.from({ length: count }, (_, i) => {
    const load = Math.min(1, i / count + 0.2)
    const vo2 = 800 + 3000 * load + random() * 200
    const vco2 = vo2 * (0.8 + 0.25 * load) + random() * 100
    return {
      second: i, vo2, vco2, rer: vco2 / vo2, caloriesPerMin: 10, fatPct: 30, carbPct: 70, breathRate: 20 + 20 * load,
      minuteVentilation: 30 + 90 * load, tidalVolumeMl: 1500 + random() * 500, power: 100 + 250 * load, hr: 100 + 80 * load,
      cadence: 90, deviceRer: vco2 / vo2, etO2Pct: 15, etCo2Pct: 5, feO2Pct: 16.5, feCo2Pct: 4,
    }
  })
}

export function liveOf(p: HistoryPoint): LiveValues {
  return {
    sessionPhase: 'recording', activityType: 'cycling', currentVo2: p.vo2, currentVco2: p.vco2, currentRer: p.rer, currentHr: p.hr,
    currentPower: p.power, currentCadence: p.cadence, currentCalories: p.caloriesPerMin, currentFatPct: p.fatPct, currentCarbPct: p.carbPct,
    currentBreathRate: p.breathRate, currentMinuteVentilation: p.minuteVentilation, currentOxygenPct: p.feO2Pct ?? null,
    currentCo2Pct: p.feCo2Pct ?? null, currentPressureHpa: 1000, stageElapsedSeconds: 0,
  }
}

/** Takes a whole history into its chart model, with the series a chart shows at start. */
export function chartTakenIn(history: HistoryPoint[]): void {
  const model = chartModelFor(history)
  model.sync(history)
  model.view(new Set(SERIES.filter((d) => d.shownAtStart).map((d) => d.key)), true, [])
}
