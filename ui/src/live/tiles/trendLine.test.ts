import { describe, expect, it } from 'vitest'
import { breaths, seeded } from '../../testing/breaths'
import { LINE_CHUNK, TREND_COLUMNS, TrendLine, pointText } from './trendLine'
import { TrendModel } from './trendModel'
import { TrendSeries } from './trendSeries'

const noise = seeded(5)
const points = (n: number, step: number, at: (i: number) => number, from = 0): [number, number][] => Array.from({ length: n }, (_, i) => [from + i * step, at(i)])
const SHAPES: [string, [number, number][]][] = [
  ['noisy values, a breath a second, three hours', points(10_800, 1, () => 10 + noise() * 40)],
  ['a saw tooth with 7-breath teeth', points(4000, 1.3, (i) => 15 + (i % 7))],
  ['single spikes up and down in a flat line', points(5000, 1, (i) => (i % 997 === 500 ? 400 : i % 1301 === 7 ? 2 : 20))],
  ['a flat line', points(6000, 1, () => 20)],
  ['a pause of 20 min', points(3000, 1, () => 18 + noise() * 4).map(([t, v], i): [number, number] => [i < 1500 ? t : t + 1200, v])],
  ['preview breaths at negative seconds', points(2000, 0.8, () => 9 + noise() * 9, -300)],
]

/** The drawn points of the paths in order, each once; every path after the first starts at the last point of the one before. */
function drawn(paths: string[]): string[] {
  const out: string[] = []
  paths.forEach((path, k) => {
    expect(path.startsWith('M')).toBe(true)
    const ps = path.slice(1).split('L')
    if (k > 0) expect(ps.shift()).toBe(out[out.length - 1])
    out.push(...ps)
  })
  return out
}

describe('the trend line keeps the first, lowest, highest and last running mean of each column', () => {
  it.each(SHAPES.flatMap(([name, pts]) => [10, 117, TREND_COLUMNS].map((cols) => [name, cols, pts] as const)))('%s, %i columns', (_, cols, pts) => {
    const series = new TrendSeries()
    const line = new TrendLine(series, cols)
    // point by point, drawn after each, so that the columns widen and merge on the way
    let paths: string[] = []
    for (const [t, v] of pts) {
      series.add(t, v)
      line.add(series.count - 1)
      paths = line.paths()
    }
    const kept = drawn(paths)
    const t = Array.from(series.t.subarray(0, series.count))
    const mean = Array.from(series.mean.subarray(0, series.count))
    const text = (i: number) => pointText(t[i], mean[i])

    // the column width: more than one column's share of the span, at most two (or the narrowest width)
    const span = t[t.length - 1] - t[0]
    const width = line.columnWidth
    expect(width).toBeGreaterThan(span / cols)
    if (width > 1 / 64) expect(width).toBeLessThanOrEqual((2 * span) / cols)

    const byColumn = new Map<number, number[]>()
    t.forEach((s, i) => {
      const key = Math.floor((s - t[0]) / width)
      byColumn.set(key, [...(byColumn.get(key) ?? []), i])
    })
    expect(byColumn.size).toBeLessThanOrEqual(cols)
    expect(kept.length).toBeLessThanOrEqual(4 * byColumn.size)
    expect(line.pointCount()).toBe(kept.length)
    expect(paths.length).toBe(Math.ceil(byColumn.size / LINE_CHUNK))

    const keptSet = new Set(kept)
    for (const members of byColumn.values()) {
      const ms = members.map((i) => mean[i])
      const extremes = [members[0], members[members.length - 1], members[ms.indexOf(Math.min(...ms))], members[ms.indexOf(Math.max(...ms))]]
      for (const i of extremes) expect(keptSet.has(text(i))).toBe(true)
      const own = new Set(members.map(text))
      expect(kept.filter((p) => own.has(p)).length).toBeLessThanOrEqual(4)
    }
    // first and last point; time order
    expect(kept[0]).toBe(text(0))
    expect(kept[kept.length - 1]).toBe(text(t.length - 1))
    const seconds = kept.map((p) => Number(p.split(' ')[0]))
    expect(seconds.every((s, i) => i === 0 || s >= seconds[i - 1])).toBe(true)
    // the same as when taken in at once
    const onceSeries = new TrendSeries()
    const once = new TrendLine(onceSeries, cols)
    for (const [s, v] of pts) {
      onceSeries.add(s, v)
      once.add(onceSeries.count - 1)
    }
    expect(once.paths()).toEqual(paths)
  })

  it('a new breath changes only the open path, while the columns keep their width', () => {
    const h = breaths(10_800, 1, () => ({ vo2: 1000 + noise() * 2000 }))
    const m = new TrendModel()
    const ctx = { weightKg: 75, pressureHpa: null }
    m.sync('VO₂/kg', h.slice(0, 7300))
    let before = m.plot(ctx)!.lines
    let widenings = 0
    for (let n = 7301; n <= 7800; n++) {
      m.sync('VO₂/kg', h.slice(0, n))
      const now = m.plot(ctx)!.lines
      const unchanged = before.slice(0, -1).every((text, i) => now[i] === text)
      if (!unchanged) widenings++
      before = now
    }
    // 940 columns of 8 s end at 7520 s, where they widen to 16 s
    expect(widenings).toBe(1)
    expect(drawn(before).length).toBeLessThanOrEqual(4 * TREND_COLUMNS)
    const fresh = new TrendModel()
    fresh.sync('VO₂/kg', h.slice(0, 7800))
    expect(fresh.plot(ctx)!.lines).toEqual(before)
  })
})
