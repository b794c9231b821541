import { afterEach, describe, expect, it } from 'vitest'
import { i18n, loadLocaleMessages } from '../../ground/locale'
import { breath, breaths } from '../../testing/breaths'
import type { HistoryPoint, LiveValues } from '../historyPoint'
import { HistoryStats } from './historyStats'
import { coolDownStart, fuelMix, mainTiles, tileGroups, type TileInputs } from './tiles'

const t = (key: string, params?: Record<string, unknown>) => i18n.global.t(key, params ?? {})

afterEach(() => {
  i18n.global.locale.value = 'en'
})

function live(values: Partial<LiveValues> = {}): LiveValues {
  return {
    sessionPhase: 'recording',
    activityType: 'cycling',
    currentVo2: 3000,
    currentVco2: 2700,
    currentRer: 0.9,
    currentHr: 160,
    currentPower: 250,
    currentCadence: 92,
    currentCalories: 14.56,
    currentFatPct: 33.4,
    currentCarbPct: 66.6,
    currentBreathRate: 30,
    currentMinuteVentilation: 75,
    currentOxygenPct: 16.5,
    currentCo2Pct: 4.2,
    currentPressureHpa: 1000,
    stageElapsedSeconds: 0,
    ...values,
  }
}

function inputs(values: Partial<TileInputs> = {}, history: HistoryPoint[] = breaths(40, 2)): TileInputs {
  const stats = new HistoryStats()
  stats.sync(history)
  return { live: live(), history, stats, weightKg: 75, stage: null, ergActive: false, deviation: null, ...values }
}

function tileMap(input: TileInputs) {
  return Object.fromEntries(tileGroups(input, t).flatMap((g) => g.tiles.map((tile) => [tile.label, tile])))
}

describe('main tiles', () => {
  it.each([
    [{ currentRer: 3.5 }, 'RER', '--'],
    [{ currentRer: 0.4 }, 'RER', '0.40'],
    [{ currentRer: 3 }, 'RER', '3.00'],
    [{ currentRer: 0.39 }, 'RER', '--'],
    [{ currentVo2: 1234 }, 'VO2', '1.23 L/min'],
    [{ currentVo2: 999 }, 'VO2', '999 mL/min'],
    [{ currentVo2: null }, 'VO2', '-- mL/min'],
    [{ currentVo2: 0 }, 'VO2', '-- mL/min'],
    [{ currentHr: null }, 'HR', '-- bpm'],
    [{ currentPower: NaN }, 'Power', '-- W'],
  ] as const)('%o: %s reads %s', (values, label, text) => {
    const tile = mainTiles(inputs({ live: live(values) }), t).tiles.find((x) => x.label === label)!
    expect(label === 'RER' ? tile.value : `${tile.value} ${tile.unit}`).toBe(text)
  })

  it('rest has three main tiles and no workload group', () => {
    const input = inputs({ live: live({ activityType: 'rest' }) })
    expect(mainTiles(input, t).tiles.map((x) => x.label)).toEqual(['RER', 'VO2', 'HR'])
    expect(tileGroups(input, t).map((g) => g.title)).toEqual(['Oxygen uptake', 'Ventilation', 'Ventilatory efficiency', 'Expired gas', 'Metabolism', 'Recovery'])
    expect(tileGroups(inputs(), t).map((g) => g.title)).toContain('Workload')
  })

  it.each([
    // erg, deviation, target → value class, arrow
    [false, { value: -0.5, cls: 'warn' }, 250, 'text-warning', 'up'],
    [false, { value: 0.2, cls: 'ok' }, 250, 'text-success', 'down'],
    [false, { value: 0.1, cls: 'ok' }, 250, 'text-success', null], // |d| ≤ 0.15: no arrow
    [false, { value: 1, cls: 'off' }, 0, 'text-danger', null], // no target above 0
    [true, { value: -1, cls: 'off' }, 250, undefined, null], // ERG: no deviation
    [false, null, 250, undefined, null],
  ] as const)('ERG %s, deviation %o, target %d W: %s, arrow %s', (erg, deviation, target, cls, arrow) => {
    const { tiles, power } = mainTiles(inputs({ ergActive: erg, deviation, stage: { name: 'Stage 1', targetWatts: target } }), t)
    expect(tiles[3].valueClass).toBe(cls)
    expect(power).toEqual({ erg, arrow })
  })

  it('the fuel mix is 50 % each while missing', () => {
    expect(fuelMix(live())).toEqual({ fat: '33', carb: '67', fatWidth: 33.4, carbWidth: 66.6, kcal: '14.6' })
    expect(fuelMix(live({ currentFatPct: null, currentCarbPct: NaN, currentCalories: null }))).toEqual({ fat: '--', carb: '--', fatWidth: 50, carbWidth: 50, kcal: '--' })
  })
})

describe('the advanced groups', () => {
  it('the values and units of every tile', () => {
    const h = breaths(40, 2, () => ({ etO2Pct: 15, etCo2Pct: 5, deviceRer: 0.95, tidalVolumeMl: 2500 }))
    const tiles = tileMap(inputs({}, h))
    const shown = Object.fromEntries(Object.entries(tiles).map(([k, tile]) => [k, `${tile.value}|${tile.unit}`]))
    const pp = (pct: number) => ((pct / 100) * (1000 * 0.750062 - 47)).toFixed(1)
    expect(shown).toEqual({
      'VO₂/kg': '40.0|mL/min/kg',
      'VO₂peak': '2.00|L/min',
      'VCO₂': '2.70|L/min',
      'O₂ pulse': '18.8|mL/beat',
      VE: '75.0|L/min',
      Rf: '30|/min',
      VT: '2.50|L',
      'Breath variability': '0.0|%',
      'VE/VO₂': '25.0|',
      'VE/VCO₂': '27.8|',
      'PETO₂': `${pp(15)}|mmHg`,
      'PETCO₂': `${pp(5)}|mmHg`,
      'FeO₂': '16.50|%',
      'FeCO₂': '4.20|%',
      'etO₂': '15.00|%',
      'etCO₂': '5.00|%',
      'Fat oxidation': '0.50|g/min',
      'Carb oxidation': '2.66|g/min',
      EE: `${Math.round(((3.941 * 3000 + 1.106 * 2700) / 1000) * 1440)}|kcal/day`,
      'Live RER': '0.95|',
      'Power/kg': '3.33|W/kg',
      Economy: '12.0|mL/min/W',
      'Gross efficiency': `${(((250 * 60) / 1000 / (3 * 20.9)) * 100).toFixed(1)}|%`,
      Cadence: '92|rpm',
      'HR recovery 1 min': '--|bpm',
      'VO₂ recovery 1 min': '--|%',
      'VO₂ recovery t½': '--|s',
      Breaths: '40|',
    })
    expect(tiles['VO₂peak'].note).toBe('26.7 mL/kg/min')
  })

  it('without a weight: VO₂/kg and Power/kg read "--" and VO₂/kg links to the profile', () => {
    const tiles = tileMap(inputs({ weightKg: null }))
    expect(tiles['VO₂/kg']).toMatchObject({ value: '--', note: 'Set weight in profile →', noteHref: '/persons' })
    expect(tiles['Power/kg'].value).toBe('--')
    expect(tiles['VO₂peak'].note).toBeUndefined()
  })

  it('amber expired gas: FeO₂ from 19 %, FeCO₂ up to 1 %', () => {
    const tiles = tileMap(inputs({ live: live({ currentOxygenPct: 19, currentCo2Pct: 1 }) }))
    expect(tiles['FeO₂'].valueClass).toBe('text-warning')
    expect(tiles['FeCO₂'].valueClass).toBe('text-warning')
    const normal = tileMap(inputs())
    expect(normal['FeO₂'].valueClass).toBeUndefined()
  })

  it('the O₂-pulse tile carries the trend as its note', () => {
    const h = [...breaths(8, 2, () => ({ vo2: 2000, hr: 100 })), ...breaths(8, 2, () => ({ vo2: 1800, hr: 100 }), 16)]
    expect(tileMap(inputs({}, h))['O₂ pulse']).toMatchObject({ note: '↓ Plateau', noteClass: 'text-danger' })
  })

  it('nothing known: every tile reads "--" or a count, never NaN or undefined', () => {
    const empty = live({
      currentVo2: null, currentVco2: null, currentRer: null, currentHr: null, currentPower: null, currentCadence: null,
      currentCalories: null, currentFatPct: null, currentCarbPct: null, currentBreathRate: null, currentMinuteVentilation: NaN,
      currentOxygenPct: null, currentCo2Pct: null, currentPressureHpa: null,
    })
    const h = [breath(0, { vo2: NaN, vco2: NaN, hr: NaN, tidalVolumeMl: NaN, power: NaN }), breath(1, { vo2: 0, vco2: 0, hr: null })]
    const input = inputs({ live: empty, weightKg: NaN }, h)
    const texts = [...mainTiles(input, t).tiles, ...tileGroups(input, t).flatMap((g) => g.tiles)].map((x) => `${x.value} ${x.unit} ${x.note ?? ''}`)
    expect(texts.join(' ')).not.toMatch(/NaN|undefined|Infinity/)
    const values = [...mainTiles(input, t).tiles, ...tileGroups(input, t).flatMap((g) => g.tiles)].map((x) => x.value)
    expect(values.filter((v) => v !== '--')).toEqual(['2'])
  })

  it('in German the values carry a decimal comma', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    const tiles = tileMap(inputs())
    expect(tiles['VO₂/kg'].value).toBe('40,0')
    expect(tiles['VCO₂'].value).toBe('2,70')
  })
})

describe('recovery tiles', () => {
  // 3 min of load at 3000 mL/min and 170 bpm after 2 min at rest (1000), then a cool-down.
  const history = breaths(200, 2, (s) =>
    s < 120 ? { vo2: 1000, hr: 90 } : s < 300 ? { vo2: 3000, hr: 170 } : { vo2: Math.max(1200, 3000 - (s - 300) * 40), hr: Math.max(110, 170 - (s - 300)) },
  )
  const at = (last: number, stage: string) => {
    const h = history.filter((p) => p.second <= last)
    return tileMap(inputs({ live: live({ stageElapsedSeconds: last - 300 }), stage: { name: stage } }, h))
  }

  it('outside a cool-down all recovery tiles read "--"', () => {
    const tiles = at(398, 'Stage 3')
    expect([tiles['HR recovery 1 min'].value, tiles['VO₂ recovery 1 min'].value, tiles['VO₂ recovery t½'].value]).toEqual(['--', '--', '--'])
  })

  it('in the cool-down the 1-min drops appear once the history reaches 65 s after its start', () => {
    expect(coolDownStart({ history: history.slice(0, 160), stage: { name: 'Cool-down' }, live: live({ stageElapsedSeconds: 18 }) })).toBe(300)
    const early = at(364, 'Cool-down')
    expect(early['HR recovery 1 min'].value).toBe('--')
    expect(early['VO₂ recovery t½'].value).toBe('26')
    const later = at(366, 'Cool-down')
    expect(later['HR recovery 1 min'].value).toBe('59')
    expect(later['VO₂ recovery 1 min'].value).toBe('60')
  })
})
