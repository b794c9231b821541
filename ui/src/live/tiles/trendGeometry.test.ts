import { describe, expect, it } from 'vitest'
import { breath } from '../../testing/breaths'
import { decimalsOf, trendMinuteStep, trendTimeSpan, trendTimeTicks, trendX, trendY } from './trendGeometry'
import { trendExtractors, trendValue } from './trendExtractors'

describe('trend geometry', () => {
  it('the time span is at least 60 s', () => {
    expect(trendTimeSpan(10, 30)).toEqual({ t0: 10, t1: 70 })
    expect(trendTimeSpan(-30, 600)).toEqual({ t0: -30, t1: 600 })
  })

  it.each([
    [0, 48],
    [300, 518],
    [600, 988],
  ])('x(%d s) over 0 … 600 s = %d', (t, x) => {
    expect(trendX(t, { t0: 0, t1: 600 })).toBe(x)
  })

  it.each([
    [100, 12],
    [0, 176],
    [50, 94],
    [150, 12], // clamped to the range
    [-20, 176],
  ])('y(%d) over 0 … 100 = %d', (v, y) => {
    expect(trendY(v, { lo: 0, hi: 100 })).toBe(y)
  })

  it.each([
    [60, 1],
    [8 * 60, 1],
    [8 * 60 + 1, 2],
    [40 * 60, 5],
    [100 * 60, 15],
    [3 * 3600, 30],
    [10 * 3600, 60],
  ])('a span of %d s is labelled every %d minutes', (span, k) => {
    expect(trendMinuteStep({ t0: 0, t1: span })).toBe(k)
  })

  it('labels sit at whole multiples of the step, written with a prime', () => {
    expect(trendTimeTicks({ t0: -90, t1: 200 }).map((x) => x.label)).toEqual(['-1′', '0′', '1′', '2′', '3′'])
  })

  it.each([
    ['12.3', '.', 1],
    ['1.23', '.', 2],
    ['12,34', ',', 2],
    ['999', '.', 0],
    ['--', '.', 0],
    ['1.5', ',', 0],
  ])('the value text %s (separator %s) has %d decimals', (text, sep, d) => {
    expect(decimalsOf(text, sep)).toBe(d)
  })
})

describe('trend extractors', () => {
  const p = breath(0, {
    vo2: 3000, vco2: 2400, hr: 150, power: 250, minuteVentilation: 75, breathRate: 30, tidalVolumeMl: 2500,
    etO2Pct: 15, etCo2Pct: 5, feO2Pct: 16.5, feCo2Pct: 4, deviceRer: 0.9, cadence: 88,
  })
  const ctx = { weightKg: 75, pressureHpa: 1000 }
  const pp = (pct: number) => (pct / 100) * (1000 * 0.750062 - 47)

  it.each([
    ['VO₂/kg', 40],
    ['VCO₂', 2400],
    ['O₂ pulse', 20],
    ['VE', 75],
    ['Rf', 30],
    ['VT', 2500],
    ['VE/VO₂', 25],
    ['VE/VCO₂', 31.25],
    ['PETO₂', pp(15)],
    ['PETCO₂', pp(5)],
    ['FeO₂', 16.5],
    ['FeCO₂', 4],
    ['etO₂', 15],
    ['etCO₂', 5],
    ['Fat oxidation', 1.67 * 0.6],
    ['Carb oxidation', 4.55 * 2.4 - 3.21 * 3],
    ['EE', ((3.941 * 3000 + 1.106 * 2400) / 1000) * 1440],
    ['Live RER', 0.9],
    ['Power/kg', 250 / 75],
    ['Economy', 12],
    ['Gross efficiency', ((250 * 60) / 1000 / (3 * 20.9)) * 100],
    ['Cadence', 88],
  ])('%s of a breath is %d', (key, value) => {
    expect(trendValue(key, p, ctx)).toBeCloseTo(value, 9)
  })

  it('tiles without a trend have no extractor', () => {
    for (const key of ['VO₂peak', 'Breath variability', 'HR recovery 1 min', 'VO₂ recovery 1 min', 'VO₂ recovery t½', 'Breaths']) {
      expect(key in trendExtractors).toBe(false)
    }
  })

  it.each([
    ['VO₂/kg', { vo2: 3000 }, { weightKg: null, pressureHpa: 1000 }],
    ['PETO₂', { etO2Pct: 15 }, { weightKg: 75, pressureHpa: null }],
    ['VE/VO₂', { minuteVentilation: 70, vo2: 0 }, ctx],
    ['Economy', { power: 0 }, ctx],
    ['Fat oxidation', { vco2: 0 }, ctx],
    ['Live RER', { deviceRer: null }, ctx],
    ['Cadence', { cadence: -1 }, ctx],
  ] as const)('%s of %o is missing', (key, values, context) => {
    expect(trendValue(key, breath(0, values), context)).toBeNull()
  })
})
