import { describe, expect, it } from 'vitest'
import { breaths } from '../../testing/breaths'
import { trendX, trendY } from './trendGeometry'
import { TREND_CHUNK, TrendModel } from './trendModel'

function matrix(transform: string): number[] {
  return (/matrix\(([^)]*)\)/.exec(transform)?.[1] ?? '').split(' ').map(Number)
}

describe('TrendModel', () => {
  const h = breaths(2 * TREND_CHUNK + 40, 2, (_, i) => ({ vo2: 2000 + (i % 50) * 10, power: i % 7 === 0 ? 0 : 200 }))

  it('places (second, value) where the plot mappings put the scaled value', () => {
    const m = new TrendModel()
    m.sync('VO₂/kg', h)
    const plot = m.plot({ weightKg: 80, pressureHpa: null })!
    const [a, , , d, e, f] = matrix(plot.transform)
    for (const [t, vo2] of [[0, 2000], [500, 2400], [1000, 2490]]) {
      expect(a * t + e).toBeCloseTo(trendX(t, plot.span), 2)
      expect(d * vo2 + f).toBeCloseTo(trendY(vo2 / 80, plot.range), 2)
    }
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
