import { describe, expect, it } from 'vitest'
import { breath, breaths } from '../../testing/breaths'
import {
  dailyEnergy,
  economy,
  fatCarbOxidation,
  formatVolume,
  formatVolumeRate,
  grossEfficiency,
  last30sMean,
  o2PulseTrend,
  partialPressureMmHg,
  recoveryMetrics,
  tidalVolumeCv,
  windowMean,
} from './derived'
import { formatValue } from '../../ground/format'

describe('single-breath formulas', () => {
  it.each([
    // vo2, vco2 (mL/min) → fat, carb (g/min)
    [2000, 1600, 1.67 * 0.4, 4.55 * 1.6 - 3.21 * 2],
    [2000, 2000, 0, 4.55 * 2 - 3.21 * 2],
    [2000, 1000, 1.67, 0], // carbohydrate below 0 is 0
    [1000, 1200, 0, 4.55 * 1.2 - 3.21], // fat below 0 is 0
  ])('fatCarbOxidation(%d, %d) = fat %d, carb %d', (vo2, vco2, fat, carb) => {
    const r = fatCarbOxidation(vo2, vco2)
    expect(r?.fat).toBeCloseTo(fat, 10)
    expect(r?.carb).toBeCloseTo(carb, 10)
  })

  it.each([
    [null, 1000],
    [1000, null],
    [NaN, 1000],
  ])('fatCarbOxidation(%s, %s) is null', (a, b) => {
    expect(fatCarbOxidation(a, b)).toBeNull()
  })

  it('dailyEnergy is the Weir rate over a day', () => {
    expect(dailyEnergy(1000, 800)).toBeCloseTo(((3.941 * 1000 + 1.106 * 800) / 1000) * 1440, 9)
    expect(dailyEnergy(null, 800)).toBeNull()
  })

  it.each([
    [15, 1013.25, 0.15 * (1013.25 * 0.750062 - 47)],
    [5, 900, 0.05 * (900 * 0.750062 - 47)],
    [5, null, null],
    [null, 1000, null],
  ])('partialPressureMmHg(%s %%, %s hPa) = %s', (pct, hpa, mmHg) => {
    const r = partialPressureMmHg(pct, hpa)
    if (mmHg === null) expect(r).toBeNull()
    else expect(r).toBeCloseTo(mmHg, 9)
  })

  it.each([
    [3000, 250, 12],
    [3000, 0, null],
    [3000, null, null],
    [3000, -5, null],
  ])('economy(%s, %s W) = %s', (vo2, power, value) => {
    expect(economy(vo2, power)).toBe(value)
  })

  it.each([
    // 250 W at 3 L/min: 15 kJ/min against 62.7 kJ/min
    [250, 3000, ((250 * 60) / 1000 / (3 * 20.9)) * 100],
    [0, 3000, null],
    [250, 0, null],
    [250, null, null],
  ])('grossEfficiency(%s W, %s) = %s', (power, vo2, value) => {
    const r = grossEfficiency(power, vo2)
    if (value === null) expect(r).toBeNull()
    else expect(r).toBeCloseTo(value, 9)
  })
})

describe('tidalVolumeCv', () => {
  const tidal = [1000, 1200, 800, 1100, 900, 1000, 1050]
  const history = (extra: number[], before = 0) => [
    ...breaths(before, 1, () => ({ tidalVolumeMl: 5000 }), -200),
    ...[...tidal, ...extra].map((v, i) => breath(i * 5, { tidalVolumeMl: v })),
  ]

  it('needs 8 breaths in the last minute', () => {
    expect(tidalVolumeCv(history([]), 60, 8)).toBeNull()
  })

  it('is the sample standard deviation over the mean, in per cent, of the last minute only', () => {
    const values = [...tidal, 950]
    const mean = values.reduce((a, b) => a + b) / values.length
    const sd = Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / (values.length - 1))
    expect(tidalVolumeCv(history([950], 30), 60, 8)).toBeCloseTo((sd / mean) * 100, 9)
  })

  it('leaves out volumes of 0 and breaths at exactly the last second − 60', () => {
    const h = [breath(-25, { tidalVolumeMl: 9999 }), ...tidal.map((v, i) => breath(i * 5, { tidalVolumeMl: v })), breath(35, { tidalVolumeMl: 0 })]
    expect(tidalVolumeCv(h, 60, 8)).toBeNull()
  })
})

describe('window means', () => {
  const h = [breath(0, { vo2: 1000, hr: 100 }), breath(10, { vo2: 0, hr: 120 }), breath(20, { vo2: 2000, hr: null }), breath(30, { vo2: 3000, hr: 140 })]

  it.each([
    [0, 30, 'vo2', 1500], // 0 ≤ s < 30, the 0 left out
    [0, 31, 'vo2', 2000],
    [10, 30, 'hr', 120],
    [21, 30, 'vo2', null],
    [0, 40, 'hr', 120],
  ] as const)('windowMean(%d, %d, %s) = %s', (from, to, field, mean) => {
    expect(windowMean(h, from, to, field)).toBe(mean)
  })

  it('the 30-s means take the values above 0 of the breaths after the last second − 30', () => {
    const et = [breath(0, { etO2Pct: 10 }), breath(5, { etO2Pct: 99 }), breath(6, { etO2Pct: 14 }), breath(20, { etO2Pct: null }), breath(35, { etO2Pct: 16, deviceRer: 0 })]
    expect(last30sMean(et, 'etO2Pct')).toBe(15)
    expect(last30sMean(et, 'deviceRer')).toBeNull()
    expect(last30sMean([], 'etCo2Pct')).toBeNull()
  })
})

describe('O2-pulse trend', () => {
  // 8 breaths at one O2 pulse, then 8 at another.
  const h = (before: number, after: number) => [
    ...breaths(8, 2, () => ({ vo2: before * 100, hr: 100 })),
    ...breaths(8, 2, () => ({ vo2: after * 100, hr: 100 }), 16),
  ]

  it.each([
    [10, 11.5, 'improving', '↑'],
    [10, 11, 'stable_plus', '↗'], // δ = 1 is not above 1
    [10, 10.3, 'stable', '→'],
    [10, 9.71, 'stable', '→'],
    [10, 9.69, 'declining', '↘'],
    [10, 9.1, 'declining', '↘'],
    [10, 9, 'plateau', '↓'],
  ])('%d → %d mL/beat is %s %s', (before, after, kind, arrow) => {
    expect(o2PulseTrend(h(before, after))).toMatchObject({ kind, arrow })
  })

  it('needs 16 breaths and both halves with heart rate', () => {
    expect(o2PulseTrend(h(10, 12).slice(1))).toBeNull()
    expect(o2PulseTrend([...breaths(8, 2, () => ({ hr: null })), ...breaths(8, 2, () => ({}), 16)])).toBeNull()
  })
})

describe('recovery', () => {
  // Load at 3000 mL/min and 170 bpm until 120 s, then a cool-down falling to 1000 mL/min and 110 bpm.
  const h = breaths(120, 2, (s) =>
    s < 120 ? { vo2: 3000, hr: 170 } : { vo2: Math.max(1000, 3000 - (s - 120) * 40), hr: Math.max(110, 170 - (s - 120)) },
  )
  const upTo = (second: number) => h.filter((p) => p.second <= second)

  it('gives no 1-min drops before the history reaches 65 s after the cool-down start', () => {
    const r = recoveryMetrics(upTo(184), 120, 800)
    expect(r.hrDrop).toBeNull()
    expect(r.vo2DropPct).toBeNull()
  })

  it('gives the drops from 65 s after the start', () => {
    const r = recoveryMetrics(upTo(186), 120, 800)
    // 55 … 65 s after: seconds 176 … 184
    const hrAfter = [176, 178, 180, 182, 184].map((s) => Math.max(110, 170 - (s - 120))).reduce((a, b) => a + b) / 5
    const vo2After = [176, 178, 180, 182, 184].map((s) => Math.max(1000, 3000 - (s - 120) * 40)).reduce((a, b) => a + b) / 5
    expect(r.hrDrop).toBeCloseTo(170 - hrAfter, 9)
    expect(r.vo2DropPct).toBeCloseTo(((3000 - vo2After) / 3000) * 100, 9)
  })

  it('half time: the breath before the first three-breath mean at or below half way to the baseline', () => {
    // level = 1000 + 1000 = 2000; vo2 at 120 + 2k is 3000 − 80k; the mean of k, k−1, k−2 is 3000 − 80(k − 1) ≤ 2000 at k = 13.5 → 14; the breath before is k = 13 (26 s).
    expect(recoveryMetrics(h, 120, 1000).halfTimeSeconds).toBe(26)
    expect(recoveryMetrics(h, 120, 3000).halfTimeSeconds).toBeNull()
    expect(recoveryMetrics(h, 120, null).halfTimeSeconds).toBeNull()
  })
})

describe('volume texts', () => {
  it.each([
    [1234, '1.23', 'L/min', '1.23', 'L'],
    [999, '999', 'mL/min', '999', 'mL'],
    [-1500, '-1.50', 'L/min', '-1.50', 'L'],
    [null, '--', 'mL/min', '--', 'mL'],
    [NaN, '--', 'mL/min', '--', 'mL'],
  ])('%s → %s %s and %s %s', (x, rate, rateUnit, volume, volumeUnit) => {
    expect(formatVolumeRate(x, formatValue)).toEqual({ value: rate, unit: rateUnit })
    expect(formatVolume(x, formatValue)).toEqual({ value: volume, unit: volumeUnit })
  })
})
