import { describe, expect, it } from 'vitest'
import { DRIFT, ScaledLayer, layerTransform, mappingMatrix, type Mapping } from './scaledLayer'

const mapping = (xs: number, xo: number, ys: number, yo: number): Mapping => ({ x: { scale: xs, offset: xo }, y: { scale: ys, offset: yo } })

/** Where a point drawn at `reference` ends up on the screen of a 1000 × 200 layer once the layer transform moves it. */
function placed(transform: string, reference: Mapping, t: number, v: number): [number, number] {
  const m = /translate\(([-\d.]+)%, ([-\d.]+)%\) scale\(([-\d.]+), ([-\d.]+)\)/.exec(transform)!
  const [tx, ty, sx, sy] = m.slice(1).map(Number)
  const x = reference.x.scale * t + reference.x.offset
  const y = reference.y.scale * v + reference.y.offset
  return [sx * x + (tx / 100) * 1000, sy * y + (ty / 100) * 200]
}

describe('ScaledLayer', () => {
  it.each([
    ['the same axes', 1, 1, true],
    ['time axis stretched within the drift', 1 - DRIFT * 0.9, 1, true],
    ['value axis within the drift', 1, 1 + DRIFT * 0.9, true],
    ['time axis beyond the drift', 1 - DRIFT * 1.1, 1, false],
    ['value axis beyond the drift', 1, 1 + DRIFT * 1.1, false],
    ['value axis turned over', 1, -1, false],
  ])('%s: reference kept = %s', (_, kx, ky, kept) => {
    const layer = new ScaledLayer()
    const first = layer.reference(mapping(0.5, 48, -2, 300))
    const next = layer.reference(mapping(0.5 * kx, 48, -2 * ky, 120))
    expect(next === first).toBe(kept)
    if (!kept) expect(next.x.scale / 0.5).toBeCloseTo(kx, 6)
  })

  it('a session that keeps growing renews its reference less and less often', () => {
    const layer = new ScaledLayer()
    let renewals = 0
    let last: Mapping | null = null
    const renewedAt: number[] = []
    for (let second = 60; second <= 10_800; second++) {
      const ref = layer.reference(mapping(940 / second, 48, -5, 400))
      if (ref !== last) {
        renewals++
        renewedAt.push(second)
      }
      last = ref
    }
    // Every 1 % of the span: about ln(10800 / 60) / ln(1.01) renewals in three hours.
    expect(renewals).toBeLessThan(540)
    expect(renewedAt.at(-1)! - renewedAt.at(-2)!).toBeGreaterThan(100)
  })

  it('the layer transform puts every point where the current axes put it', () => {
    const layer = new ScaledLayer()
    const reference = layer.reference(mapping(940 / 3600, 48.123456, -164 / 37, 12 + 164 * 1.7))
    const current = mapping(940 / 3630, 48.123456, (-164 / 37) * 1.004, 12 + 164 * 1.9)
    const transform = layerTransform(current, reference, 1000, 200)
    for (const [t, v] of [[0, 20], [1800, 31.5], [3630, 40]]) {
      const [x, y] = placed(transform, reference, t, v)
      expect(x).toBeCloseTo(current.x.scale * t + current.x.offset, 2)
      expect(y).toBeCloseTo(current.y.scale * v + current.y.offset, 2)
    }
    // The matrix text writes exactly the reference the transform was made from.
    expect(mappingMatrix(reference)).toBe(`matrix(${reference.x.scale} 0 0 ${reference.y.scale} ${reference.x.offset} ${reference.y.offset})`)
    expect(Number(/matrix\(([^ ]+)/.exec(mappingMatrix(reference))![1])).toBe(reference.x.scale)
  })

  it('tiny scales keep their digits; a zero scale gives no transform', () => {
    const layer = new ScaledLayer()
    const ref = layer.reference(mapping(940 / 5e6, 48, -1.234567e-5, 200))
    expect(ref.x.scale).toBeCloseTo(940 / 5e6, 12)
    expect(ref.y.scale / -1.234567e-5).toBeCloseTo(1, 6)
    expect(layerTransform(mapping(1, 0, 1, 0), mapping(0, 0, 1, 0), 1000, 200)).toBe('none')
  })
})
