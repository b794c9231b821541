import { describe, expect, it } from 'vitest'
import { breath, breaths, seeded } from '../../testing/breaths'
import { smoothAt } from './series'
import { CHUNK, SeriesTrack } from './seriesTrack'
import { pointsOf, seriesDef, valuesByDefinition } from './seriesTesting'
import { svgNumber } from './svgNumber'

const def = seriesDef

describe('the series values', () => {
  it.each([
    [{ minuteVentilation: 60, vo2: 2000 }, 'veVo2', 30],
    [{ minuteVentilation: 0, vo2: 2000 }, 'veVo2', null],
    [{ minuteVentilation: 60, vo2: 0 }, 'veVo2', null],
    [{ minuteVentilation: 60, vco2: 1500 }, 'veVco2', 40],
    [{ minuteVentilation: 60, vco2: 0 }, 'veVco2', null],
    [{ hr: null }, 'hr', null],
    [{ power: 250 }, 'power', 250],
    [{ rer: 0.87 }, 'rer', 0.87],
  ] as const)('%o gives %s = %s', (values, key, expected) => {
    expect(def(key).value(breath(0, values))).toBe(expected)
  })

  it('smoothing is the mean of the non-null values among i − 2 … i + 2', () => {
    const v = [1, NaN, 3, 4, NaN, NaN, NaN, NaN, NaN]
    expect([0, 1, 2, 3, 4, 5, 6, 7].map((i) => smoothAt(v, i))).toEqual([2, 8 / 3, 8 / 3, 3.5, 3.5, 4, null, null])
  })
})

describe('SeriesTrack kept breath by breath', () => {
  const random = seeded(5)
  const h = breaths(2 * CHUNK + 90, 2.5, () => ({
    vo2: random() < 0.05 ? 0 : 1000 + random() * 2000,
    rer: 0.8 + random() * 0.3,
    hr: random() < 0.3 ? null : 120 + random() * 50,
  }))

  it.each([
    ['vo2', true],
    ['vo2', false],
    ['veVo2', true],
    ['hr', true],
    ['hr', false],
    ['rer', true],
  ] as const)('%s (smoothed: %s): points, extent and latest value equal the definition after every breath', (key, smooth) => {
    const track = new SeriesTrack(def(key), smooth)
    let texts: string[] = []
    for (let n = 1; n <= h.length; n++) {
      track.append(h.slice(0, n), n - 1)
      const expected = valuesByDefinition(h.slice(0, n), key, smooth)
      const present = expected.flatMap((v, i) => (v === null ? [] : [{ s: h[i].second, v }]))
      if (n % 37 === 0 || n === h.length) {
        expect(pointsOf(track)).toEqual(present.map((p) => `${svgNumber(p.s, 2)},${svgNumber(p.v, def(key).precision)}`))
        const values = present.map((p) => p.v)
        expect(track.extent()).toEqual(values.length ? { lo: Math.min(...values), hi: Math.max(...values) } : null)
        const raw = h.slice(0, n).map((p) => def(key).value(p)).filter((v) => v !== null)
        expect(track.latest()).toBe(raw.length ? raw[raw.length - 1] : null)
      }
      // Finished chunks never change.
      const now = track.polylines()
      for (let i = 0; i < Math.min(texts.length, now.length) - 1; i++) expect(now[i]).toBe(texts[i])
      texts = now
    }
  })

  it('a series without any value has no points, no extent and no latest value', () => {
    const track = new SeriesTrack(def('power'), true)
    track.append(breaths(300, 1, () => ({ power: null })), 0)
    expect(pointsOf(track)).toEqual([])
    expect(track.extent()).toBeNull()
    expect(track.latest()).toBeNull()
  })
})
