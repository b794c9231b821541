import { describe, expect, it } from 'vitest'
import { niceStep, niceTicks, panelLayout, reduceDots, reduceLine, stepDecimals, tickLabel, xRange, yRange } from './panelGeometry'
import { wassermanPanels, wassermanSeries, type Panel, type WassermanReading } from './wasserman'

const reading = (second: number, values: Partial<WassermanReading> = {}): WassermanReading => ({
  second,
  vo2MlMin: 2000,
  vco2MlMin: 1800,
  veStpd: 50,
  heartRateBpm: 140,
  breathVolumeMl: 2000,
  oxygenPct: 16,
  carbonDioxidePct: 4,
  endTidalO2Pct: null,
  endTidalCo2Pct: null,
  ...values,
})

const panel = (id: string, readings: WassermanReading[]) => wassermanPanels(readings).find((p) => p.id === id) as Panel

describe('15-second means', () => {
  it('take the breaths within ±7.5 s (ends included), and only values above 0', () => {
    const points = wassermanSeries([
      reading(0, { vo2MlMin: 1000, heartRateBpm: 0 }),
      reading(7.5, { vo2MlMin: 2000, heartRateBpm: 120 }),
      reading(15, { vo2MlMin: 3000, heartRateBpm: null }),
      reading(20, { vo2MlMin: 0 }),
    ])
    expect(points.map((p) => p.t)).toEqual([0, 7.5 / 60, 0.25])
    expect(points.map((p) => p.vo2)).toEqual([1.5, 2, 2.5])
    // HR 0 does not lower the mean; with no HR at all the mean is missing.
    expect(points.map((p) => p.hr)).toEqual([120, 120, 120])
    expect(wassermanSeries([reading(0, { heartRateBpm: null })])[0].hr).toBeNull()
    expect(points[0].rer).toBeCloseTo(1.8 / 1.5, 12)
    expect(points[0].vt).toBe(2)
  })

  it('unsorted readings are sorted, non-finite values left out', () => {
    const points = wassermanSeries([reading(30), reading(0, { veStpd: Number.NaN }), reading(1, { veStpd: Number.POSITIVE_INFINITY })])
    expect(points.map((p) => p.t * 60)).toEqual([0, 1, 30])
    expect(points[0].ve).toBeNull()
  })
})

describe('the nine panels', () => {
  it('are laid out in the Wasserman order', () => {
    expect(wassermanPanels([reading(0)]).map((p) => `${p.n}:${p.id}:${p.style}`)).toEqual([
      '1:ve:line', '2:hr_o2pulse:line', '3:vo2_vco2:line', '4:ve_vco2:dots', '5:v_slope:dots',
      '6:vent_eq:line', '7:vt_ve:dots', '8:rer:line', '9:fe:line',
    ])
  })

  it('panel 9 shows end-tidal values when there are any, else the mixed-expired fractions', () => {
    const pet = panel('pet', [reading(0, { endTidalO2Pct: 15, endTidalCo2Pct: 5.5 })])
    expect([pet.left.series[0].name, pet.right?.series[0].name, pet.right?.series[0].values]).toEqual(['PetO₂', 'PetCO₂', [[0, 5.5]]])
    const fe = panel('fe', [reading(0)])
    expect([fe.left.series[0].name, fe.right?.series[0].name, fe.left.series[0].values]).toEqual(['FeO₂', 'FeCO₂', [[0, 16]]])
  })

  it('without heart rate panel 2 has no values and panel 5 only its left axis', () => {
    const readings = [reading(0, { heartRateBpm: null }), reading(30, { heartRateBpm: null })]
    const p2 = panel('hr_o2pulse', readings)
    expect(xRange(p2)).toBeNull()
    const layout = panelLayout(panel('v_slope', readings), false)
    expect(layout.left).not.toBeNull()
    expect(layout.right).toBeNull()
  })

  it('O2 pulse is mL of O2 per beat; dots are sorted by x', () => {
    const readings = [reading(0, { vo2MlMin: 3000, vco2MlMin: 2500, heartRateBpm: 150 }), reading(60, { vo2MlMin: 1500, vco2MlMin: 1200, heartRateBpm: 100 })]
    expect(panel('hr_o2pulse', readings).right?.series[0].values).toEqual([[0, 20], [1, 15]])
    expect(panel('v_slope', readings).left.series[0].values).toEqual([[1.5, 1.2], [3, 2.5]])
  })
})

describe('panel geometry', () => {
  it.each([
    [0, 3.7, 4, [0, 1, 2, 3]],
    [0, 100, 4, [0, 25, 50, 75, 100]],
    [0.81, 1.13, 4, [0.9, 1, 1.1]],
    [5, 5, 4, [5]],
    [-12, 48, 6, [-10, 0, 10, 20, 30, 40]],
  ])('ticks of %d … %d, about %d: %o', (lo, hi, count, ticks) => {
    expect(niceTicks(lo, hi, count)).toEqual(ticks)
  })

  // Each label writes its tick exactly; the axis's labels share the decimals of its step.
  it.each<[string, number, number, number, string[]]>([
    ['half steps of ten', 20, 30, 4, ['20.0', '22.5', '25.0', '27.5', '30.0']],
    ['quarter steps around one', 0.5, 1.5, 4, ['0.50', '0.75', '1.00', '1.25', '1.50']],
    ['half steps of a fraction in percent', 14.6, 16.2, 4, ['15.0', '15.5', '16.0']],
    ['whole steps', 0, 3.7, 4, ['0', '1', '2', '3']],
    ['a step of 25', 0, 100, 4, ['0', '25', '50', '75', '100']],
    ['a step of 250', 0, 1000, 4, ['0', '250', '500', '750', '1000']],
    ['tenths', 0.81, 1.13, 4, ['0.9', '1.0', '1.1']],
    ['hundredths', 0.02, 0.07, 4, ['0.02', '0.04', '0.06']],
    ['across zero', -0.5, 0.5, 4, ['-0.50', '-0.25', '0', '0.25', '0.50']],
    ['thousands of mL/min', 0, 4650, 6, ['0', '1000', '2000', '3000', '4000']],
    ['one value', 5, 5, 4, ['5']],
  ])('%s: %d … %d, about %d: %o', (_what, lo, hi, count, labels) => {
    const decimals = stepDecimals(niceStep(lo, hi, count))
    expect(niceTicks(lo, hi, count).map((v) => tickLabel(v, decimals))).toEqual(labels)
  })

  it('a panel labels its axes by their own steps', () => {
    const readings = [0, 60, 120].map((s, i) => reading(s, { vo2MlMin: 1000 + 10 * i, vco2MlMin: 900, endTidalO2Pct: 15 + 0.5 * i, endTidalCo2Pct: 5 }))
    const layout = panelLayout(panel('pet', readings), false)
    expect(layout.left!.ticks.map((v) => tickLabel(v, layout.left!.decimals))).toEqual(['15.0', '15.5', '16.0'])
    expect(layout.xTicks.map((v) => tickLabel(v, layout.xDecimals))).toEqual(['0', '0.5', '1.0', '1.5', '2.0'])
  })

  it('all VCO2 values equal: the dots panel runs from 0 to that value', () => {
    const p = panel('ve_vco2', [reading(0, { vco2MlMin: 1800, veStpd: 40 }), reading(10, { vco2MlMin: 1800, veStpd: 60 })])
    expect(xRange(p)).toEqual({ lo: 0, hi: 1.8 })
  })

  it('a line panel with one point: x from t − 1 to t + 1; y ranges padded by 5 %, an exact 0 kept', () => {
    const p = panel('ve', [reading(120, { veStpd: 50 })])
    expect(xRange(p)).toEqual({ lo: 1, hi: 3 })
    expect(yRange(p.left, true)).toEqual({ lo: 0, hi: 52.5 })
    const rer = yRange({ series: [{ name: 'RER', color: '', values: [[0, 0.8], [1, 1.2]] }] }, false)
    expect(rer?.lo).toBeCloseTo(0.78, 12)
    expect(rer?.hi).toBeCloseTo(1.22, 12)
    expect(yRange({ series: [{ name: 'x', color: '', values: [[0, 3]] }] }, false)).toEqual({ lo: 1.9, hi: 4.1 })
  })

  it('sizes and margins of the small and the large panel', () => {
    const p = panel('v_slope', [reading(0, { vo2MlMin: 1000 }), reading(60, { vo2MlMin: 3000 })])
    const small = panelLayout(p, false)
    const large = panelLayout(p, true)
    expect([small.width, small.height, small.plot]).toEqual([320, 200, { left: 42, right: 278, top: 10, bottom: 172 }])
    expect([large.width, large.height, large.plot.right, large.fontSize]).toEqual([880, 480, 838, 11])
    expect(panelLayout(panel('ve', [reading(0)]), false).plot.right).toBe(308)
    // Points of a series lie inside the plot area.
    for (const [x, y] of large.left!.series[0].points) {
      expect(x).toBeGreaterThanOrEqual(large.plot.left)
      expect(x).toBeLessThanOrEqual(large.plot.right)
      expect(y).toBeGreaterThanOrEqual(large.plot.top)
      expect(y).toBeLessThanOrEqual(large.plot.bottom)
    }
  })
})

describe('drawing many breaths', () => {
  it('a line keeps per view-box column its first, lowest, highest and last point, in order', () => {
    const line: [number, number][] = [[0.1, 5], [0.3, 9], [0.5, 1], [0.7, 6], [0.9, 4], [1.2, 3], [2.5, 7], [2.55, 8], [2.6, 7]]
    // Column 0 drops its 6 (neither first, lowest, highest nor last).
    expect(reduceLine(line)).toEqual([[0.1, 5], [0.3, 9], [0.5, 1], [0.9, 4], [1.2, 3], [2.5, 7], [2.55, 8], [2.6, 7]])
    const dense: [number, number][] = Array.from({ length: 1000 }, (_, i) => [i / 100, Math.sin(i)])
    const reduced = reduceLine(dense)
    expect(reduced.length).toBeLessThanOrEqual(40)
    for (let c = 0; c < 10; c++) {
      const column = dense.filter(([x]) => Math.floor(x) === c).map(([, y]) => y)
      const kept = reduced.filter(([x]) => Math.floor(x) === c).map(([, y]) => y)
      expect([Math.min(...kept), Math.max(...kept)]).toEqual([Math.min(...column), Math.max(...column)])
    }
  })

  it('dots on the same half unit are drawn once', () => {
    expect(reduceDots([[10, 10], [10.1, 10.2], [10.6, 10], [10, 10.6]])).toEqual([[10, 10], [10.6, 10], [10, 10.6]])
  })

  it('a three-hour session draws a small panel with a few points per column', () => {
    const readings = Array.from({ length: 10_800 }, (_, i) => reading(i, { vo2MlMin: 1000 + (i % 97) * 20, vco2MlMin: 900 + (i % 89) * 20, veStpd: 30 + (i % 31) }))
    const layout = panelLayout(panel('vo2_vco2', readings), false)
    const width = layout.plot.right - layout.plot.left
    for (const s of layout.left!.series) expect(s.points.length).toBeLessThanOrEqual(4 * (width + 1))
  })
})
