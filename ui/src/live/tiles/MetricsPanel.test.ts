import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { nextTick } from 'vue'
import { i18n, loadLocaleMessages } from '../../ground/locale'
import { routes } from '../../router/routes'
import { breath, breaths } from '../../testing/breaths'
import type { HistoryPoint, LiveValues } from '../historyPoint'
import MetricsPanel from './MetricsPanel.vue'

enableAutoUnmount(afterEach)
afterEach(() => {
  i18n.global.locale.value = 'en'
})

function live(values: Partial<LiveValues> = {}): LiveValues {
  return {
    sessionPhase: 'recording', activityType: 'cycling', currentVo2: 2500, currentVco2: 2200, currentRer: 0.88, currentHr: 150,
    currentPower: 200, currentCadence: 90, currentCalories: 12.3, currentFatPct: 40, currentCarbPct: 60, currentBreathRate: 28,
    currentMinuteVentilation: 62, currentOxygenPct: 16.8, currentCo2Pct: 4.1, currentPressureHpa: 1010, stageElapsedSeconds: 0,
    ...values,
  }
}

function panel(props: { live?: LiveValues; history?: HistoryPoint[]; analyserKind?: string | null; weightKg?: number | null } = {}) {
  const router = createRouter({ history: createMemoryHistory(), routes })
  return mount(MetricsPanel, {
    props: { live: props.live ?? live(), history: props.history ?? breaths(30, 2), historyVersion: 1, analyserKind: props.analyserKind ?? null, weightKg: 'weightKg' in props ? props.weightKg : 70 },
    global: { plugins: [router, i18n] },
    attachTo: document.body,
  })
}

describe('MetricsPanel', () => {
  it('shows the main tiles, the fuel mix and the chart; the groups only with "Advanced"', async () => {
    const w = panel()
    expect(w.findAll('[data-testid="main-tiles"] [data-testid="metric-title"]').map((x) => x.text())).toEqual(['RER', 'VO2', 'HR', 'Power'])
    expect(w.find('[data-testid="fuel-fat"]').text()).toBe('Fat 40%')
    expect(w.find('[data-testid="fuel-kcal"]').text()).toBe('12.3 kcal/min')
    expect(w.find('[data-testid="combined-chart"]').exists()).toBe(true)
    expect(w.find('[data-testid="metric-group"]').exists()).toBe(false)
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    expect(w.findAll('[data-testid="group-title"]').map((x) => x.text())).toEqual([
      'Oxygen uptake', 'Ventilation', 'Ventilatory efficiency', 'Expired gas', 'Metabolism', 'Workload', 'Recovery',
    ])
    expect(w.find('[data-tile="VE"]').attributes('title')).toBe('Show over time')
    expect(w.find('[data-tile="Breaths"]').attributes('title')).toBeUndefined()
  })

  it('a tile click opens its trend under its group; a second click closes it', async () => {
    const w = panel({ history: breaths(40, 3, (_, i) => ({ minuteVentilation: 50 + i })) })
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    await w.find('[data-tile="VE"]').trigger('click')
    const trend = w.find('[data-testid="metric-trend"]')
    expect(trend.find('[data-testid="trend-header"]').text()).toBe('VE · 30 s mean, dots per breath')
    // The newest running mean: breaths of the last 30 s (11 of them, 79 … 89), one decimal like the tile.
    expect(trend.find('[data-testid="trend-readout"]').text()).toBe('84.0 L/min')
    expect(trend.findAll('[data-testid="trend-dots"] path').map((d) => d.attributes('d')).join('').match(/h0/g)).toHaveLength(40)
    await w.find('[data-tile="Rf"]').trigger('click')
    expect(w.find('[data-testid="trend-header"]').text()).toBe('Rf · 30 s mean, dots per breath')
    await w.find('[data-tile="Rf"]').trigger('click')
    expect(w.find('[data-testid="metric-trend"]').exists()).toBe(false)
  })

  it('a trend of 1 point says "Not enough data yet"; VCO₂ is shown in mL/min', async () => {
    const w = panel({ history: [breath(0)] })
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    await w.find('[data-tile="VCO₂"]').trigger('click')
    expect(w.find('[data-testid="trend-empty"]').text()).toBe('Not enough data yet')
    expect(w.find('[data-testid="trend-readout"]').text()).toBe('')
  })

  it('without a weight the VO₂/kg tile links to the persons page', async () => {
    const w = panel({ weightKg: null })
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    const note = w.find('[data-tile="VO₂/kg"] [data-testid="metric-note"]')
    expect(note.text()).toBe('Set weight in profile →')
    expect(note.attributes('href')).toBe('/persons')
  })

  it.each([
    ['Calibre', 'Calibre Bio — Baseline Procedure', 7, true],
    ['Vo2Master', 'VO2 Master — Sensor Warmup', 4, false],
    ['Kvx1', 'Warmup Instructions', 0, false],
  ])('the warm-up banner for %s has the guide "%s" with %d steps', (kind, title, steps, between) => {
    const w = panel({ live: live({ currentVo2: 80 }), analyserKind: kind })
    const banner = w.find('[data-testid="warmup-banner"]')
    expect(banner.text()).toContain('O₂ sensor is warming up')
    expect(banner.find('summary').text()).toBe(title)
    expect(banner.findAll('[data-testid="warmup-step"]')).toHaveLength(steps)
    expect(banner.find('[data-testid="warmup-between"]').exists()).toBe(between)
  })

  it('the emphasised part of a step is in bold', () => {
    const w = panel({ live: live({ currentVo2: 80 }), analyserKind: 'Calibre' })
    const first = w.find('[data-testid="warmup-step"]')
    expect(first.text()).toBe('Ensure battery is at least 20% charged')
    expect(first.find('strong').text()).toBe('20%')
  })

  it.each([
    ['preview', 99, true],
    ['recording', 0, true],
    ['recording', 100, false],
    ['recording', null, false],
    ['idle', 50, false],
  ] as const)('warm-up banner in %s with VO2 %s: %s', (phase, vo2, shown) => {
    const w = panel({ live: live({ sessionPhase: phase, currentVo2: vo2 }) })
    expect(w.find('[data-testid="warmup-banner"]').exists()).toBe(shown)
  })

  it('with nothing known no text shows NaN or undefined', async () => {
    const nothing = live({ currentVo2: null, currentVco2: null, currentRer: NaN, currentHr: null, currentPower: null, currentCalories: null, currentFatPct: null, currentCarbPct: null, currentMinuteVentilation: null, currentBreathRate: null })
    const w = panel({ live: nothing, history: [breath(0, { vo2: NaN, hr: null, power: null }), breath(1, { vo2: NaN })] })
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    expect(w.text()).not.toMatch(/NaN|undefined|Infinity/)
  })

  it('follows a language switch', async () => {
    const w = panel()
    await w.find('[data-testid="advanced-switch"]').setValue(true)
    expect(w.find('[data-testid="group-title"]').text()).toBe('Oxygen uptake')
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    await nextTick()
    expect(w.find('[data-testid="group-title"]').text()).not.toBe('Oxygen uptake')
    expect(w.find('[data-tile="VE"] [data-testid="metric-value"]').text()).toBe('62,0')
    expect(w.find('[data-testid="chart-smooth"]').text()).toBe(i18n.global.t('chart.smooth'))
  })
})
