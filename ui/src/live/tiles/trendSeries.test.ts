import { describe, expect, it } from 'vitest'
import { seeded } from '../../testing/breaths'
import { RankTracker } from './quantile'
import { TrendSeries, trendRange } from './trendSeries'

describe('RankTracker', () => {
  it('keeps the value at the rank as values arrive', () => {
    const random = seeded(3)
    const low = new RankTracker((n) => Math.floor(0.02 * n))
    const high = new RankTracker((n) => Math.ceil(0.98 * n) - 1)
    const values: number[] = []
    for (let i = 0; i < 700; i++) {
      const v = Math.round(random() * 50) // with repeats
      values.push(v)
      low.add(v)
      high.add(v)
      const sorted = [...values].sort((a, b) => a - b)
      expect(low.value()).toBe(sorted[Math.floor(0.02 * sorted.length)])
      expect(high.value()).toBe(sorted[Math.ceil(0.98 * sorted.length) - 1])
    }
  })
})

describe('trend range', () => {
  it.each([
    [10, 20, 9.2, 20.8],
    [5, 5, 4.75, 5.25], // no span: 5 % of |hi|
    [-4, -4, -4.2, -3.8],
    [0, 0, -1, 1], // nothing else: 1
  ])('%d … %d is padded to %d … %d', (lo, hi, a, b) => {
    const r = trendRange(lo, hi)
    expect(r.lo).toBeCloseTo(a, 9)
    expect(r.hi).toBeCloseTo(b, 9)
  })
})

describe('TrendSeries', () => {
  it('the running mean and the range after every point equal their definitions', () => {
    const random = seeded(11)
    const s = new TrendSeries()
    const ts: number[] = []
    const vs: number[] = []
    let t = -20
    for (let i = 0; i < 300; i++) {
      t += random() * 6
      const v = 100 + random() * 50 + (random() < 0.03 ? 500 : 0)
      ts.push(t)
      vs.push(v)
      s.add(t, v)
      const means = ts.map((ti, k) => {
        const w = vs.filter((_, j) => j <= k && ti - ts[j] <= 30)
        return w.reduce((a, b) => a + b) / w.length
      })
      expect(s.mean[i]).toBeCloseTo(means[i], 9)
      const sorted = [...vs].sort((a, b) => a - b)
      const lo = Math.min(sorted[Math.floor(0.02 * sorted.length)], ...means)
      const hi = Math.max(sorted[Math.ceil(0.98 * sorted.length) - 1], ...means)
      const range = s.range(2)
      const pad = 0.08 * (hi - lo) || 0.05 * Math.abs(hi) || 1
      expect(range?.lo).toBeCloseTo(2 * lo - 2 * pad, 6)
      expect(range?.hi).toBeCloseTo(2 * hi + 2 * pad, 6)
    }
  })
})
