import { describe, expect, it } from 'vitest'
import { breaths, seeded } from '../../testing/breaths'
import type { HistoryPoint } from '../historyPoint'
import { ChartModel } from './chartModel'
import { DEFAULT_COLUMNS, plotColumns } from './pixelColumns'
import { SeriesTrack } from './seriesTrack'
import { pointsOf, seriesDef, valuesByDefinition } from './seriesTesting'
import { svgNumber } from './svgNumber'

const def = seriesDef

const text = (h: HistoryPoint[], i: number, v: number, key: string) => `${svgNumber(h[i].second, 2)},${svgNumber(v, def(key).precision)}`

const noise = seeded(11)
const SHAPES: [string, HistoryPoint[]][] = [
  ['noisy VO₂, a breath a second, three hours', breaths(10_800, 1, () => ({ vo2: 1000 + noise() * 2500 }))],
  ['a saw tooth with 7-breath teeth', breaths(4000, 1.3, (_, i) => ({ vo2: 1500 + (i % 7) * 100 }))],
  ['single spikes up and down in a flat line', breaths(5000, 1, (_, i) => ({ vo2: i % 997 === 500 ? 4000 : i % 1301 === 7 ? 200 : 2000 }))],
  ['a flat line', breaths(6000, 1, () => ({ vo2: 2000 }))],
  ['nulls in stretches, and a pause of 20 min', breaths(3000, 1, (s, i) => ({ vo2: i % 50 < 12 ? 0 : 1800 + noise() * 400 })).map((p, i) => ({ ...p, second: i < 1500 ? p.second : p.second + 1200 }))],
  ['preview breaths at negative seconds', breaths(2000, 0.8, () => ({ vo2: 900 + noise() * 900 }), -300)],
]

describe('the lines keep the first, lowest, highest and last breath of each column', () => {
  it.each(SHAPES.flatMap(([name, h]) => [10, 117, DEFAULT_COLUMNS].flatMap((cols) => [true, false].map((smooth) => [name, h, cols, smooth] as const))))(
    '%s, %i columns, smoothed %s',
    (_, h, cols, smooth) => {
      const track = new SeriesTrack(def('vo2'), smooth, cols)
      // breath by breath, so that the columns widen and merge on the way
      for (let n = 1; n <= h.length; n++) track.append(h, n - 1, n)
      const points = pointsOf(track)
      const v = valuesByDefinition(h, 'vo2', smooth)
      const present = v.flatMap((x, i) => (x === null ? [] : [i]))

      // the column width: more than one pixel column, at most two (or the narrowest width)
      const span = h[h.length - 1].second - h[0].second
      const width = track.columnWidth
      expect(width).toBeGreaterThan(span / cols)
      if (width > 1 / 64) expect(width).toBeLessThanOrEqual((2 * span) / cols)

      // group the breaths with a value into their columns
      const byColumn = new Map<number, number[]>()
      for (const i of present) {
        const key = Math.floor((h[i].second - h[0].second) / width)
        byColumn.set(key, [...(byColumn.get(key) ?? []), i])
      }
      expect(byColumn.size).toBeLessThanOrEqual(cols)
      expect(points.length).toBeLessThanOrEqual(4 * byColumn.size)
      expect(track.pointCount()).toBe(points.length)

      const kept = new Set(points)
      for (const members of byColumn.values()) {
        const vs = members.map((i) => v[i]!)
        const lo = Math.min(...vs)
        const hi = Math.max(...vs)
        for (const i of [members[0], members[members.length - 1], members[vs.indexOf(lo)], members[vs.indexOf(hi)]]) expect(kept.has(text(h, i, v[i]!, 'vo2'))).toBe(true)
        // nothing else of the column is drawn
        const own = new Set(members.map((i) => text(h, i, v[i]!, 'vo2')))
        expect(points.filter((p) => own.has(p)).length).toBeLessThanOrEqual(4)
      }
      // first and last breath; points in time order; no point of a null breath
      expect(points[0]).toBe(text(h, present[0], v[present[0]]!, 'vo2'))
      expect(points[points.length - 1]).toBe(text(h, present[present.length - 1], v[present[present.length - 1]]!, 'vo2'))
      const seconds = points.map((p) => Number(p.split(',')[0]))
      expect(seconds.every((s, i) => i === 0 || s >= seconds[i - 1])).toBe(true)
      const nullSeconds = new Set(v.flatMap((x, i) => (x === null ? [svgNumber(h[i].second, 2)] : [])))
      expect(points.some((p) => nullSeconds.has(p.split(',')[0]))).toBe(false)
      // the same as when taken in at once (no merging then)
      const once = new SeriesTrack(def('vo2'), smooth, cols)
      once.append(h, 0)
      expect(once.polylines()).toEqual(track.polylines())
    },
  )

  it('a flat series stays one flat line', () => {
    const track = new SeriesTrack(def('vo2'), false, 100)
    track.append(breaths(5000, 1, () => ({ vo2: 2000 })), 0)
    const points = pointsOf(track)
    expect(new Set(points.map((p) => p.split(',')[1]))).toEqual(new Set(['2000']))
    expect(points.length).toBeLessThanOrEqual(200)
  })

  it('nulls leave no point and the line joins the breaths around them, as without the reduction', () => {
    const h = breaths(12, 1, (_, i) => ({ hr: i >= 4 && i < 8 ? null : 100 + i }))
    const track = new SeriesTrack(def('hr'), false, 784)
    track.append(h, 0)
    expect(track.polylines()).toEqual(['0,100 1,101 2,102 3,103 8,108 9,109 10,110 11,111'])
  })

  it('a new breath changes only the last chunk, while the columns keep their width', () => {
    const h = breaths(10_800, 1, () => ({ vo2: 1000 + noise() * 2000 }))
    const track = new SeriesTrack(def('vo2'), true, DEFAULT_COLUMNS)
    track.append(h, 0, 6000)
    let before = track.polylines()
    let width = track.columnWidth
    let widenings = 0
    for (let n = 6001; n <= 7000; n++) {
      track.append(h, n - 1, n)
      const now = track.polylines()
      if (track.columnWidth === width) {
        expect(now.slice(0, -1).length).toBeGreaterThanOrEqual(before.length - 1)
        before.slice(0, -1).forEach((t, i) => expect(now[i]).toBe(t))
      } else widenings++
      before = now
      width = track.columnWidth
    }
    expect(widenings).toBe(1) // at 6272 s (784 columns of 8 s) the columns widen to 16 s
    expect(track.pointCount()).toBeLessThanOrEqual(4 * DEFAULT_COLUMNS)
  })
})

describe('the plot columns come from the chart width', () => {
  it.each([
    [900, 1, 784],
    [450, 1, 392],
    [450, 2, 784],
    [1200, 1.5, 1568],
    [0, 1, DEFAULT_COLUMNS],
    [Number.NaN, 1, DEFAULT_COLUMNS],
    [900, 0, 784],
  ])('%s px at a pixel ratio of %s: %s columns', (width, ratio, expected) => {
    expect(plotColumns(width, ratio)).toBe(expected)
  })

  it('new columns reduce every series again, as a chart made with them', () => {
    const h = breaths(6000, 1, () => ({ vo2: 1000 + noise() * 2000, vco2: 900 + noise() * 1500 }))
    const shown = new Set(['vo2', 'vco2'])
    const m = new ChartModel()
    m.sync(h)
    const wide = m.view(shown, true, []).series.map((s) => s.polylines.join(' ').split(' ').length)
    m.setColumns(200)
    const narrow = m.view(shown, true, [])
    const fresh = new ChartModel()
    fresh.setColumns(200)
    fresh.sync(h)
    expect(narrow).toEqual(fresh.view(shown, true, []))
    for (const [i, s] of narrow.series.entries()) {
      expect(s.polylines.join(' ').split(' ').length).toBeLessThanOrEqual(800 + s.polylines.length)
      expect(s.polylines.join(' ').split(' ').length).toBeLessThan(wide[i])
    }
  })
})
