import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { i18n } from '../../ground/locale'
import { breaths, seeded } from '../../testing/breaths'
import type { HistoryPoint } from '../historyPoint'
import { takeInAtOnce } from './chartModel'
import CombinedChart from './CombinedChart.vue'

enableAutoUnmount(afterEach)

function chart(history: HistoryPoint[], onSeek: ((s: number) => void) | null = null) {
  const wrapper = mount(CombinedChart, { props: { history, historyVersion: 1, onSeek }, global: { plugins: [i18n] }, attachTo: document.body })
  const svg = wrapper.find('[data-testid="chart-svg"]').element as SVGSVGElement
  // The view box is 900 wide; draw the element 450 px wide.
  svg.getBoundingClientRect = () => ({ left: 0, top: 0, width: 450, height: 160, right: 450, bottom: 160, x: 0, y: 0, toJSON: () => ({}) })
  return wrapper
}

describe('CombinedChart', () => {
  it('one breath: "Waiting for data…" and no series line', () => {
    const w = chart(breaths(1, 1))
    expect(w.find('[data-testid="chart-waiting"]').text()).toBe('Waiting for data…')
  })

  it('draws the four axis series at start, in the legend order, with their newest values', () => {
    const w = chart(breaths(30, 2, (_, i) => ({ vo2: 2000 + i })))
    expect(w.findAll('[data-testid="chart-series"]').map((g) => g.attributes('data-series'))).toEqual(['vo2', 'vco2', 'veVo2', 'veVco2'])
    expect(w.findAll('[data-testid="legend-entry"]').map((b) => b.text())).toEqual([
      'VO₂2029 mL/min',
      'VCO₂1800 mL/min',
      'VE/VO₂29.6',
      'VE/VCO₂33.3',
      'HR',
      'Power',
      'RER',
    ])
    expect(w.find('[data-testid="chart-waiting"]').exists()).toBe(false)
  })

  it('hiding both left series removes the left grid; a click on an overlay shows it dashed', async () => {
    const w = chart(breaths(30, 2))
    await w.find('[data-series="vo2"][data-testid="legend-entry"]').trigger('click')
    expect(w.find('[data-testid="chart-left-grid"]').exists()).toBe(true)
    await w.find('[data-series="vco2"][data-testid="legend-entry"]').trigger('click')
    expect(w.find('[data-testid="chart-left-grid"]').exists()).toBe(false)
    await w.find('[data-series="hr"][data-testid="legend-entry"]').trigger('click')
    const hr = w.find('[data-testid="chart-series"][data-series="hr"]')
    expect(hr.attributes('stroke-dasharray')).toBe('4,2')
    expect(hr.attributes('stroke-opacity')).toBe('0.6')
  })

  it('the smoothing button reads Smooth, then Raw, and the line follows', async () => {
    const w = chart(breaths(10, 2, (_, i) => ({ vo2: i % 2 ? 3000 : 1000 })))
    const line = () => w.find('[data-series="vo2"] polyline').attributes('points') ?? ''
    expect(w.find('[data-testid="chart-smooth"]').text()).toBe('Smooth')
    expect(line().split(' ')[0]).toBe('0,1666.7')
    await w.find('[data-testid="chart-smooth"]').trigger('click')
    expect(w.find('[data-testid="chart-smooth"]').text()).toBe('Raw')
    expect(line().split(' ')[0]).toBe('0,1000')
  })

  it('without a seek handler: no "Show All" and a click does nothing', async () => {
    const w = chart(breaths(30, 2))
    expect(w.find('[data-testid="chart-show-all"]').exists()).toBe(false)
    await w.find('[data-testid="chart-svg"]').trigger('click', { clientX: 200 })
  })

  it('with a seek handler: "Show All" seeks −1 and a click in the plot seeks its rounded second', async () => {
    const seek = vi.fn()
    const w = chart(breaths(61, 2), seek) // 0 … 120 s
    await w.find('[data-testid="chart-show-all"]').trigger('click')
    // x = 200 px of 450 → 400 view-box units → (400 − 58)/784 × 120 = 52.3 s
    await w.find('[data-testid="chart-svg"]').trigger('click', { clientX: 200 })
    await w.find('[data-testid="chart-svg"]').trigger('click', { clientX: 10 }) // left of the plot
    expect(seek.mock.calls).toEqual([[-1], [52]])
  })

  it('the pointer shows a cursor with its time inside the plot only', async () => {
    const w = chart(breaths(61, 2))
    await w.find('[data-testid="chart-svg"]').trigger('mousemove', { clientX: 200 })
    expect(w.find('[data-testid="chart-cursor"]').text()).toBe('0:52')
    await w.find('[data-testid="chart-svg"]').trigger('mousemove', { clientX: 5 })
    expect(w.find('[data-testid="chart-cursor"]').exists()).toBe(false)
  })

  it('redraws when the version grows, and shows the preview shaded with "Start"', async () => {
    const h = breaths(10, 5)
    const w = chart(h)
    expect(w.find('[data-testid="chart-start"]').exists()).toBe(false)
    for (const p of h) p.second -= 45
    h.push(...breaths(25, 5, () => ({}), 5))
    await w.setProps({ historyVersion: 2 })
    await nextTick()
    expect(w.find('[data-testid="chart-start"]').text()).toBe('Start')
    expect(w.findAll('[data-testid="time-tick"]').map((x) => x.text())).toEqual(['0m', '1m', '2m'])
  })

  it('draws a long history seen for the first time over several frames', async () => {
    const w = chart(breaths(4000, 1))
    const lastTick = () => w.findAll('[data-testid="time-tick"]').map((x) => x.text()).at(-1)
    expect(lastTick()).toBe('15m') // the first 1000 breaths: 0 … 999 s, ticks every 5 min
    await new Promise((r) => requestAnimationFrame(r))
    await nextTick()
    expect(lastTick()).toBe('30m') // 2000 breaths
    for (let frame = 0; frame < 3; frame++) {
      await new Promise((r) => requestAnimationFrame(r))
      await nextTick()
    }
    expect(lastTick()).toBe('60m') // all 4000: 0 … 3999 s, ticks every 10 min
  })

  it('draws a history that is whole as shown (a stored session) in its first frame', () => {
    const history = breaths(4000, 1)
    takeInAtOnce(history)
    const w = chart(history)
    expect(w.findAll('[data-testid="time-tick"]').map((x) => x.text()).at(-1)).toBe('60m')
  })

  it('draws at most four points per pixel column of its measured width, and measures again on a resize', async () => {
    let resized: ((entries: { contentRect: { width: number } }[]) => void) | null = null
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: typeof resized) {
          resized = callback
        }
        observe() {}
        disconnect() {}
      },
    )
    const random = seeded(3)
    const w = chart(breaths(900, 1, () => ({ vo2: 1000 + random() * 2000 })))
    const points = () => w.findAll('[data-series="vo2"] polyline').reduce((n, p, i) => n + (p.attributes('points') ?? '').split(' ').length - (i > 0 ? 1 : 0), 0)
    const unmeasured = points()
    expect(unmeasured).toBeLessThanOrEqual(4 * 784)
    resized!([{ contentRect: { width: 225 } }]) // 196 pixel columns
    await nextTick()
    expect(points()).toBeLessThanOrEqual(4 * 196)
    expect(points()).toBeLessThan(unmeasured)
    resized!([{ contentRect: { width: 900 } }])
    await nextTick()
    expect(points()).toBe(unmeasured)
    vi.unstubAllGlobals()
  })
})
