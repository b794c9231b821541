import { describe, expect, it } from 'vitest'
import { breath, breaths } from '../../testing/breaths'
import { ChartModel } from './chartModel'

const ALL = new Set(['vo2', 'vco2', 'veVo2', 'veVco2'])

function model(history = breaths(10, 5)) {
  const m = new ChartModel()
  m.sync(history)
  return m
}

describe('the chart view', () => {
  it('one breath: waiting over the range 0 … 60 s', () => {
    const v = model([breath(12)]).view(ALL, true, [])
    expect(v.waiting).toBe(true)
    expect(v.range).toEqual({ lo: 0, hi: 60 })
    expect(v.timeGrid.map((g) => g.label)).toEqual(['0m', '0:30', '1m'])
  })

  it('no history: the empty scale on both axes', () => {
    const v = model([]).view(ALL, true, [])
    expect(v.left).toEqual({ min: 0, max: 100, step: 20 })
    expect(v.right).toEqual({ min: 0, max: 100, step: 20 })
  })

  it('with both left series hidden the left grid is gone and the right one stays', () => {
    const v = model().view(new Set(['veVo2']), true, [])
    expect(v.leftGrid).toBeNull()
    expect(v.rightGrid?.length).toBeGreaterThan(0)
    expect(v.left).toEqual({ min: 0, max: 3000, step: 500 })
    const none = model().view(new Set(['hr']), true, [])
    expect(none.rightGrid).toBeNull()
    expect(none.right).toEqual({ min: 15, max: 45, step: 5 })
  })

  it('the left scale spans the visible values with 8 % padding', () => {
    const h = breaths(10, 5, (_, i) => ({ vo2: 1000 + i * 200, vco2: 900 }))
    // smoothed VO2 runs 1200 … 2600 at the ends (three-breath means), VCO2 900: 900 … 2600, pad 136
    expect(model(h).view(new Set(['vo2', 'vco2']), true, []).left).toEqual({ min: 500, max: 3000, step: 500 })
    expect(model(h).view(new Set(['vco2']), false, []).left).toEqual({ min: 894, max: 906, step: 2 })
  })

  it('a history from −45 s to 120 s: shaded preview, the start line at x(0), ticks every 60 s', () => {
    const v = model(breaths(34, 5, () => ({}), -45)).view(ALL, true, [])
    expect(v.range).toEqual({ lo: -45, hi: 120 })
    expect(v.startMarker?.x).toBeCloseTo(58 + (45 / 165) * 784, 9)
    expect(v.timeGrid.map((g) => g.label)).toEqual(['0m', '1m', '2m'])
    expect(model(breaths(10, 5)).view(ALL, true, []).startMarker).toBeNull()
  })

  it('ratings are diamonds at their second, coloured by value', () => {
    const v = model(breaths(25, 5)).view(ALL, true, [
      { second: 0, value: 3 },
      { second: 120, value: 9 },
    ])
    expect(v.rpe.map((r) => r.points)).toEqual(['58,28 64,34 58,40 52,34', '842,28 848,34 842,40 836,34'])
    expect(v.rpe.map((r) => r.fill)).toEqual(['var(--color-success, #30d158)', 'var(--color-danger, #ff453a)'])
  })

  it('a history moved in time (the recording start) is drawn again from its start', () => {
    const h = breaths(300, 1, () => ({}), 0)
    const m = model(h)
    const before = m.view(new Set(['vo2']), false, []).series[0].polylines.join(' ')
    for (const p of h) p.second -= 300
    m.sync(h)
    const after = m.view(new Set(['vo2']), false, []).series[0].polylines.join(' ')
    expect(before.startsWith('0,2000')).toBe(true)
    expect(after.startsWith('-300,2000')).toBe(true)
    expect(after).toContain('-1,2000')
  })

  it('the legend has the newest value of each visible series', () => {
    const h = [...breaths(5, 5), breath(25, { hr: null, vo2: 2500 })]
    const legend = model(h).view(new Set(['vo2', 'hr']), true, []).legend
    expect(legend.map((e) => [e.def.key, e.visible, e.latest])).toEqual([
      ['vo2', true, 2500],
      ['vco2', false, null],
      ['veVo2', false, null],
      ['veVco2', false, null],
      ['hr', true, 150],
      ['power', false, null],
      ['rer', false, null],
    ])
  })

  it('a history taken in a part at a time ends as the whole taken at once', () => {
    const h = breaths(1000, 2, (_, i) => ({ vo2: 1500 + (i % 40) * 30 }))
    const parts = new ChartModel()
    const steps: boolean[] = []
    for (let k = 0; k < 4; k++) steps.push(parts.sync(h, 300))
    expect(steps).toEqual([false, false, false, true])
    const whole = model(h)
    expect(parts.view(ALL, true, [])).toEqual(whole.view(ALL, true, []))
  })

  it('while taking in, the view shows the breaths taken in so far', () => {
    const m = new ChartModel()
    m.sync(breaths(1000, 2), 300)
    expect(m.view(ALL, true, []).range).toEqual({ lo: 0, hi: 598 })
  })
})
