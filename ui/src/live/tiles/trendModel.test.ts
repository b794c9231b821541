import { describe, expect, it } from 'vitest'
import { breaths } from '../../testing/breaths'
import { trendX, trendY } from './trendGeometry'
import { TREND_CHUNK, TrendModel } from './trendModel'

function matrix(transform: string): number[] {
  return (/matrix\(([^)]*)\)/.exec(transform)?.[1] ?? '').split(' ').map(Number)
}

/** The drawn point's place in the view box once the layer's CSS transform has moved it. */
function onScreen(plot: { transform: string; layerTransform: string }, t: number, v: number): [number, number] {
  const [a, , , d, e, f] = matrix(plot.transform)
  const m = /translate\(([-\d.]+)%, ([-\d.]+)%\) scale\(([-\d.]+), ([-\d.]+)\)/.exec(plot.layerTransform)!
  const [tx, ty, sx, sy] = m.slice(1).map(Number)
  return [sx * (a * t + e) + tx * 10, sy * (d * v + f) + ty * 2]
}

describe('TrendModel', () => {
  const h = breaths(2 * TREND_CHUNK + 40, 2, (_, i) => ({ vo2: 2000 + (i % 50) * 10, power: i % 7 === 0 ? 0 : 200 }))

  it('places (second, value) where the plot mappings put the scaled value, also while the drawing keeps an older reference', () => {
    const m = new TrendModel()
    m.sync('VO₂/kg', h.slice(0, h.length - 2))
    const before = m.plot({ weightKg: 80, pressureHpa: null })!
    m.sync('VO₂/kg', h)
    const plot = m.plot({ weightKg: 80, pressureHpa: null })!
    expect(plot.transform).toBe(before.transform) // a 0.4 % longer span: the dots are not written again
    for (const [t, vo2] of [[0, 2000], [500, 2400], [1000, 2490]]) {
      const [x, y] = onScreen(plot, t, vo2)
      expect(x).toBeCloseTo(trendX(t, plot.span), 2)
      expect(y).toBeCloseTo(trendY(vo2 / 80, plot.range), 2)
    }
    // Another weight leaves the drawing as it is (the value range scales with it) and moves nothing.
    const lighter = m.plot({ weightKg: 70, pressureHpa: null })!
    expect(lighter.transform).toBe(plot.transform)
    expect(onScreen(lighter, 500, 2400)[1]).toBeCloseTo(trendY(2400 / 70, lighter.range), 2)
    // A span twice as long is beyond the drift: the drawing is written at the new axes.
    const longer = new TrendModel()
    longer.sync('VO₂/kg', h.slice(0, h.length / 2))
    const half = longer.plot({ weightKg: 80, pressureHpa: null })!
    longer.sync('VO₂/kg', h)
    const whole = longer.plot({ weightKg: 80, pressureHpa: null })!
    expect(whole.transform).not.toBe(half.transform)
    expect(whole.layerTransform).toBe('translate(0%, 0%) scale(1, 1)')
    expect(plot.meanAt(0)).toBeCloseTo(2000 / 80, 9)
  })

  it('draws a dot per breath with a value, and finished chunks stay the same as breaths arrive', () => {
    const m = new TrendModel()
    m.sync('Economy', h.slice(0, 2 * TREND_CHUNK + 100))
    const before = m.plot({ weightKg: null, pressureHpa: null })!
    m.sync('Economy', h)
    const after = m.plot({ weightKg: null, pressureHpa: null })!
    const withPower = h.filter((p) => p.power! > 0).length
    expect(after.count).toBe(withPower)
    expect(after.dots.join('').match(/h0/g)).toHaveLength(withPower)
    expect(after.dots.slice(0, 2)).toEqual(before.dots.slice(0, 2))
    // The line runs on from chunk to chunk: each chunk moves to the last point of the one before.
    expect(after.lines.join('').match(/L/g)?.length).toBe(withPower - 1)
  })

  it('no weight: no plot for a trend per kilogram; another tile starts a new series', () => {
    const m = new TrendModel()
    m.sync('VO₂/kg', h)
    expect(m.plot({ weightKg: null, pressureHpa: null })).toBeNull()
    m.sync('VE', h.slice(0, 1))
    expect(m.plot({ weightKg: 70, pressureHpa: null })).toBeNull()
  })
})
