import { describe, expect, it } from 'vitest'
import {
  CHART,
  DEFAULT_SCALE,
  chartX,
  chartY,
  cursorLabel,
  dataMapping,
  niceScale,
  paddedScale,
  rpeFill,
  secondAt,
  timeInterval,
  timeRange,
  timeTickLabel,
  timeTicks,
  valueTicks,
} from './geometry'
import { svgNumber } from './svgNumber'

describe('niceScale', () => {
  it.each([
    // lo, hi → min, max, step
    [0, 100, 0, 100, 20], // the empty chart
    [0, 3000, 0, 3000, 500], // the left axis without series
    [15, 45, 15, 45, 5], // the right axis without series
    [0, 7, 0, 7, 1], // raw step 1.4: m
    [0, 15, 0, 16, 2], // raw step 3: 2m
    [0, 30, 0, 30, 5], // 6 → 5m
    [0, 40, 0, 40, 10], // 8 → 10m
    [1234, 2987, 1000, 3000, 500], // 350.6 → r 3.5 → 5m = 500
    [0.71, 1.04, 0.7, 1.05, 0.05], // 0.066 → r 6.6 → 5 × 0.01
    [50, 50, 50, 50, 2], // no span: 10 → step 2
    [60, 40, 60, 40, 2], // span below 0 taken as 10
  ])('niceScale(%d, %d) = %d … %d by %d', (lo, hi, min, max, step) => {
    const s = niceScale(lo, hi)
    expect(s.step).toBeCloseTo(step, 12)
    expect(s.min).toBeCloseTo(min, 9)
    expect(s.max).toBeCloseTo(max, 9)
  })

  it('the defaults', () => {
    expect(DEFAULT_SCALE.empty()).toEqual({ min: 0, max: 100, step: 20 })
    expect(DEFAULT_SCALE.left()).toEqual({ min: 0, max: 3000, step: 500 })
    expect(DEFAULT_SCALE.right()).toEqual({ min: 15, max: 45, step: 5 })
  })

  it.each([
    // extent, share → scale
    [{ lo: 1000, hi: 3000 }, 0.08, { min: 500, max: 3500, step: 500 }], // pad 160: 840 … 3160
    [{ lo: 2000, hi: 2000 }, 0.08, { min: 1994, max: 2006, step: 2 }], // pad 5: 1995 … 2005
    [{ lo: 120, hi: 180 }, 0.1, { min: 110, max: 190, step: 10 }], // pad 6: 114 … 186
    // Never below 0 for values that are not: VO2 and VCO2 of a ramp from rest.
    [{ lo: 280, hi: 4650 }, 0.08, { min: 0, max: 5000, step: 1000 }], // pad 349.6: 0 … 4999.6, not −1000
    [{ lo: 100, hi: 2000 }, 0.08, { min: 0, max: 2500, step: 500 }], // pad 152: 0 … 2152, not −500
    [{ lo: 0, hi: 0 }, 0.1, { min: 0, max: 5, step: 1 }], // pad 5: 0 … 5, not −6 … 6
    [{ lo: -20, hi: 40 }, 0.1, { min: -30, max: 50, step: 10 }], // a negative value keeps its padding
  ])('paddedScale(%o, %d)', (extent, share, scale) => {
    expect(paddedScale(extent, share)).toEqual(scale)
  })
})

describe('mappings', () => {
  const range = { lo: -45, hi: 120 }
  const scale = { min: 500, max: 3500, step: 500 }

  it.each([
    [-45, 58],
    [120, 842],
    [0, 58 + (45 / 165) * 784],
  ])('x(%d) = %d', (s, x) => {
    expect(chartX(s, range)).toBeCloseTo(x, 9)
    expect(secondAt(x, range)).toBeCloseTo(s, 9)
  })

  it('a time span of 0 is taken as 1', () => {
    expect(chartX(10, { lo: 10, hi: 10 })).toBe(58)
    expect(chartX(11, { lo: 10, hi: 10 })).toBe(842)
  })

  it.each([
    [3500, 8],
    [500, 292],
    [2000, 150],
  ])('y(%d) = %d', (v, y) => {
    expect(chartY(v, scale)).toBeCloseTo(y, 9)
  })

  it('a value span of 0 is taken as 1', () => {
    expect(chartY(5, { min: 5, max: 5, step: 1 })).toBe(292)
    expect(chartY(6, { min: 5, max: 5, step: 1 })).toBe(8)
  })

  it('the data mapping maps (second, value) as the two mappings do', () => {
    const m = dataMapping(range, scale)
    for (const [s, v] of [[-45, 500], [30, 1234], [120, 3500]]) {
      expect(m.x.scale * s + m.x.offset).toBeCloseTo(chartX(s, range), 9)
      expect(m.y.scale * v + m.y.offset).toBeCloseTo(chartY(v, scale), 9)
    }
  })

  it('the time range of fewer than 2 breaths is 0 … 60', () => {
    expect(timeRange(1, 30, 30)).toEqual({ lo: 0, hi: 60 })
    expect(timeRange(2, -45, 120)).toEqual({ lo: -45, hi: 120 })
  })
})

describe('ticks and labels', () => {
  it.each([
    [120, 30],
    [121, 60],
    [300, 60],
    [900, 120],
    [901, 300],
    [3600, 300],
    // Longer spans keep to 12 intervals, so that the labels never run into each other.
    [3601, 600],
    [10_800, 900],
    [10_801, 1800],
    [43_200, 3600],
    [43_201, 7200],
  ])('a span of %d s has ticks every %d s', (span, step) => {
    expect(timeInterval(span)).toBe(step)
  })

  it('ticks are whole multiples within the range', () => {
    expect(timeTicks({ lo: -45, hi: 120 })).toEqual([0, 60, 120])
    expect(timeTicks({ lo: -100, hi: 10 })).toEqual([-90, -60, -30, 0])
  })

  it.each([
    [0, '0m'],
    [60, '1m'],
    [90, '1:30'],
    [605, '10:05'],
    [-30, '-0:30'],
    [-120, '-2m'],
  ])('time tick %d reads %s', (s, label) => {
    expect(timeTickLabel(s)).toBe(label)
  })

  it.each([
    [59.6, '1:00'],
    [125.2, '2:05'],
    [-4.6, '-0:05'],
  ])('the cursor at %d s reads %s', (s, label) => {
    expect(cursorLabel(s)).toBe(label)
  })

  it('value ticks run from min to max by step without drift', () => {
    expect(valueTicks({ min: 0.7, max: 1.05, step: 0.05 })).toEqual([0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1, 1.05])
  })

  it.each([
    [1, 'success'],
    [4, 'success'],
    [5, 'caution'],
    [6, 'caution'],
    [8, 'warning'],
    [9, 'danger'],
  ])('rating %d is drawn in %s', (value, token) => {
    expect(rpeFill(value)).toContain(`--color-${token}`)
  })

  it('the plot area', () => {
    expect([CHART.left, CHART.right, CHART.top, CHART.bottom]).toEqual([58, 842, 8, 292])
  })
})

describe('svgNumber', () => {
  it.each([
    [1.25, 1, '1.3'],
    [-0.04, 1, '0'],
    [-0.06, 1, '-0.1'],
    [12, 1, '12'],
    [3.105, 2, '3.11'],
    [0.123456, 6, '0.123456'],
    [-7.5, 0, '-7'],
  ])('%d with %d decimals is %s', (x, d, text) => {
    expect(svgNumber(x, d)).toBe(text)
  })
})
