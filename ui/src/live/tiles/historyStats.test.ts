import { describe, expect, it } from 'vitest'
import { breath, breaths, seeded } from '../../testing/breaths'
import type { HistoryPoint } from '../historyPoint'
import { HistoryStats } from './historyStats'

// The two values as written: every window evaluated over the whole history.
function peakByDefinition(h: HistoryPoint[]): number | null {
  if (h.length < 5) return null
  let peak = -Infinity
  for (let i = 0; i < h.length; i++) {
    const w = h.filter((p, j) => j >= i && p.second < h[i].second + 30 && p.vo2 > 0 && p.rer > 0.5 && p.rer < 1.5)
    if (w.length >= 3) peak = Math.max(peak, w.reduce((a, p) => a + p.vo2, 0) / w.length)
  }
  return peak > 0 ? peak : null
}

function baselineByDefinition(h: HistoryPoint[], c: number): number | null {
  const before = h.filter((p) => p.second < c && p.vo2 > 0)
  if (before.length === 0) return null
  let lowest = Infinity
  for (const p of before) {
    if (p.second - before[0].second < 30) continue
    const w = before.filter((q) => q.second <= p.second && p.second - q.second <= 30)
    lowest = Math.min(lowest, w.reduce((a, q) => a + q.vo2, 0) / w.length)
  }
  return Number.isFinite(lowest) ? lowest : null
}

describe('VO2 peak of 30 s', () => {
  it('leaves out breaths with an RER of 0.4 or 1.6 and needs 3 qualifying breaths in a window', () => {
    const stats = new HistoryStats()
    const h = [
      breath(0, { vo2: 2000 }),
      breath(5, { vo2: 2200 }),
      breath(10, { vo2: 5000, rer: 0.4 }),
      breath(15, { vo2: 5000, rer: 1.6 }),
      breath(40, { vo2: 2400 }),
      breath(45, { vo2: 2600 }),
    ]
    stats.sync(h)
    // No window has 3 qualifying breaths.
    expect(stats.vo2Peak()).toBeNull()
    h.push(breath(50, { vo2: 2800 }))
    stats.sync(h)
    expect(stats.vo2Peak()).toBe(2600)
  })

  it('needs 5 breaths', () => {
    const stats = new HistoryStats()
    stats.sync(breaths(4, 1))
    expect(stats.vo2Peak()).toBeNull()
    stats.sync(breaths(5, 1))
    expect(stats.vo2Peak()).toBe(2000)
  })
})

describe('kept breath by breath, the values equal their definitions', () => {
  const random = seeded(7)
  const h = breaths(400, 1, () => ({}))
  let second = -40
  for (const p of h) {
    second += 0.5 + random() * 4
    p.second = Math.round(second * 10) / 10
    p.vo2 = random() < 0.1 ? 0 : 800 + random() * 3000
    p.rer = 0.3 + random() * 1.4
  }

  it('the peak after every breath', () => {
    const stats = new HistoryStats()
    for (let n = 1; n <= h.length; n++) {
      const view = h.slice(0, n)
      stats.sync(view)
      const expected = peakByDefinition(view)
      if (expected === null) expect(stats.vo2Peak()).toBeNull()
      else expect(stats.vo2Peak()).toBeCloseTo(expected, 6)
    }
  })

  it('the resting baseline before any cool-down start', () => {
    const stats = new HistoryStats()
    stats.sync(h)
    for (const c of [-40, -20, 0, 3.3, 50, 200, 400, 10_000]) {
      const expected = baselineByDefinition(h, c)
      if (expected === null) expect(stats.restingBaseline(c)).toBeNull()
      else expect(stats.restingBaseline(c)).toBeCloseTo(expected, 6)
    }
  })

  it('a history started again is taken in from its start', () => {
    const stats = new HistoryStats()
    stats.sync(h)
    const next = breaths(6, 2, (_, i) => ({ vo2: 1000 + i * 100 }))
    stats.sync(next)
    expect(stats.vo2Peak()).toBeCloseTo(peakByDefinition(next) as number, 9)
    stats.sync(next.slice(0, 3))
    expect(stats.vo2Peak()).toBeNull()
  })
})
