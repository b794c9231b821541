// Breath series with known thresholds, for the tests of the threshold
// detection and for the report's benchmark.
//
// A ramp from 50 W rising 1 W every 5 s, a breath every 2 s. VO2 = 500 +
// 11 × P. VCO2 rises with slope 0.85 on VO2 up to the VO2 at `vt1Watts` and
// with slope 1.35 beyond it. VE = 25 × VCO2 + 4 L/min up to `vt2Watts`; from
// there VE/VCO2 rises by 0.04 per second. End-tidal CO2 rises slowly up to
// `vt2Watts` and falls past it.
import type { ThresholdReading } from '../report/thresholds'
import { seeded } from './breaths'

export interface RampTruth {
  vt1Watts: number
  vt2Watts: number
  topWatts: number
  /** Relative noise on VO2, VCO2 and VE (uniform ± this share), and
   *  absolute noise on end-tidal CO2 (± percentage points). */
  noise?: { relative: number; petco2: number }
  seed?: number
  hr?: boolean
}

export const rampPower = (second: number) => 50 + second / 5
export const rampVo2 = (watts: number) => 500 + 11 * watts
export const secondAtPower = (watts: number) => (watts - 50) * 5

export function syntheticRamp(truth: RampTruth): ThresholdReading[] {
  const random = seeded(truth.seed ?? 7)
  const jitter = (share: number) => 1 + (random() - 0.5) * 2 * share
  const rel = truth.noise?.relative ?? 0
  const et = truth.noise?.petco2 ?? 0
  const kinkVo2 = rampVo2(truth.vt1Watts)
  const vt2Second = secondAtPower(truth.vt2Watts)
  const out: ThresholdReading[] = []
  for (let second = 0; rampPower(second) <= truth.topWatts; second += 2) {
    const watts = rampPower(second)
    const vo2 = rampVo2(watts)
    const vco2 = vo2 <= kinkVo2 ? 0.85 * vo2 : 0.85 * kinkVo2 + 1.35 * (vo2 - kinkVo2)
    const veRatio = 25 + (second > vt2Second ? 0.04 * (second - vt2Second) : 0)
    const ve = (vco2 / 1000) * veRatio + 4
    const petTop = 4.8 + 0.004 * (truth.vt2Watts - 50)
    const petco2 = watts <= truth.vt2Watts ? 4.8 + 0.004 * (watts - 50) : petTop - 0.015 * (watts - truth.vt2Watts)
    out.push({
      second,
      vo2MlMin: vo2 * jitter(rel),
      vco2MlMin: vco2 * jitter(rel),
      veStpd: ve * jitter(rel),
      heartRateBpm: truth.hr === false ? null : Math.round(70 + 0.35 * watts),
      powerWatts: Math.round(watts),
      endTidalCo2Pct: petco2 + (random() - 0.5) * 2 * et,
    })
  }
  return out
}
