// The metric tiles as texts: the main tiles, the fuel mix and the advanced
// groups, from the live values, the breath history and the person's weight.
import { formatValue } from '../../ground/format'
import {
  dailyEnergy,
  economy,
  fatCarbOxidation,
  formatVolume,
  formatVolumeRate,
  grossEfficiency,
  last30sMean,
  o2PulseTrend,
  partialPressureMmHg,
  ratio,
  recoveryMetrics,
  tidalVolumeCv,
  type Recovery,
} from './derived'
import type { HistoryStats } from './historyStats'
import { positive, type HistoryPoint, type LiveValues, type PowerDeviation, type StageView } from '../historyPoint'
import { trendExtractors } from './trendExtractors'
import type { Translate } from '../cachedTranslate'

export type { Translate } from '../cachedTranslate'


export interface Tile {
  /** The tile's key, and its caption unless `name` is given. */
  label: string
  name?: string
  value: string
  unit: string
  /** Message key of the tooltip. */
  info: string
  note?: string
  noteHref?: string
  noteClass?: string
  valueClass?: string
  hasTrend: boolean
}

export interface PowerDecoration {
  erg: boolean
  arrow: 'up' | 'down' | null
}

export interface TileGroup {
  title: string
  tiles: Tile[]
}

export interface TileInputs {
  live: LiveValues
  history: readonly HistoryPoint[]
  stats: HistoryStats
  weightKg: number | null
  stage: StageView | null
  ergActive: boolean
  deviation: PowerDeviation | null
}

const COOL_DOWN_STAGE = 'Cool-down'

function tile(label: string, value: string, unit: string, info: string, extra: Partial<Tile> = {}): Tile {
  return { label, value, unit, info, hasTrend: label in trendExtractors, ...extra }
}

const DEVIATION_CLASS = { ok: 'text-success', warn: 'text-warning', off: 'text-danger' } as const

export function mainTiles(input: TileInputs, t: Translate): { tiles: Tile[]; power: PowerDecoration } {
  const { live } = input
  const rer = live.currentRer
  const rerText = rer !== null && rer >= 0.4 && rer <= 3 ? formatValue(rer, 2) : '--'
  const vo2 = formatVolumeRate(live.currentVo2, formatValue)
  const tiles = [
    tile('RER', rerText, 'VCO₂/VO₂', 'rer'),
    tile('VO2', live.currentVo2 ? vo2.value : '--', vo2.unit, 'vo2'),
    tile('HR', formatValue(live.currentHr), 'bpm', 'hr', { name: t('metrics.hr') }),
  ]
  const power: PowerDecoration = { erg: input.ergActive, arrow: null }
  if (live.activityType !== 'rest') {
    const d = input.ergActive ? null : input.deviation
    tiles.push(
      tile('Power', formatValue(live.currentPower), 'W', 'power', {
        name: t('metrics.power'),
        valueClass: d ? DEVIATION_CLASS[d.cls] : undefined,
      }),
    )
    const target = positive(input.stage?.targetWatts)
    if (d && live.sessionPhase === 'recording' && target !== null && Math.abs(d.value) > 0.15) {
      power.arrow = d.value < 0 ? 'up' : 'down'
    }
  }
  return { tiles, power }
}

export interface FuelMix {
  fat: string
  carb: string
  fatWidth: number
  carbWidth: number
  kcal: string
}

export function fuelMix(live: LiveValues): FuelMix {
  const known = (v: number | null) => typeof v === 'number' && Number.isFinite(v)
  return {
    fat: formatValue(live.currentFatPct),
    carb: formatValue(live.currentCarbPct),
    fatWidth: known(live.currentFatPct) ? (live.currentFatPct as number) : 50,
    carbWidth: known(live.currentCarbPct) ? (live.currentCarbPct as number) : 50,
    kcal: formatValue(live.currentCalories, 1),
  }
}

/** The cool-down start while the protocol's cool-down stage runs. */
export function coolDownStart(input: Pick<TileInputs, 'history' | 'stage' | 'live'>): number | null {
  const { history, stage } = input
  if (!stage || stage.name !== COOL_DOWN_STAGE || history.length === 0) return null
  return history[history.length - 1].second - input.live.stageElapsedSeconds
}

function recovery(input: TileInputs): Recovery {
  const c = coolDownStart(input)
  if (c === null) return { hrDrop: null, vo2DropPct: null, halfTimeSeconds: null }
  return recoveryMetrics(input.history, c, input.stats.restingBaseline(c))
}

const TREND_CLASS: Record<string, string> = { declining: 'text-warning', plateau: 'text-danger' }

export function tileGroups(input: TileInputs, t: Translate): TileGroup[] {
  const { live, history, stats } = input
  const weight = positive(input.weightKg)
  const vo2 = live.currentVo2
  const vco2 = live.currentVco2
  const perKg = (v: number | null) => (weight === null ? null : ratio(v, weight))

  const peak = stats.vo2Peak()
  const peakText = formatVolumeRate(peak, formatValue)
  const trend = o2PulseTrend(history)
  const etO2 = last30sMean(history, 'etO2Pct')
  const etCo2 = last30sMean(history, 'etCo2Pct')
  const tidal = ratio(live.currentMinuteVentilation === null ? null : live.currentMinuteVentilation * 1000, live.currentBreathRate)
  const tidalText = formatVolume(tidal, formatValue)
  const fuelKnown = !!vo2 && !!vco2
  const oxidation = fuelKnown ? fatCarbOxidation(vo2, vco2) : null
  const energy = fuelKnown ? dailyEnergy(vo2, vco2) : null
  const power = positive(live.currentPower)
  const rec = recovery(input)
  const o2 = live.currentOxygenPct
  const co2 = live.currentCo2Pct

  const groups: TileGroup[] = [
    {
      title: t('metrics.group.oxygen_uptake'),
      tiles: [
        tile('VO₂/kg', formatValue(perKg(vo2), 1), 'mL/min/kg', 'vo2kg', weight === null ? { note: t('metrics.set_weight'), noteHref: '/persons' } : {}),
        tile('VO₂peak', peakText.value, peakText.unit, 'vo2peak', weight !== null && peak !== null ? { note: t('metrics.per_kg_note', { value: formatValue(peak / weight, 1) }) } : {}),
        tile('VCO₂', ...spread(formatVolumeRate(vco2, formatValue)), 'vco2'),
        tile('O₂ pulse', formatValue(ratio(vo2, positive(live.currentHr)), 1), t('metrics.unit_ml_beat'), 'o2pulse', {
          name: t('metrics.tile.o2_pulse'),
          ...(trend ? { note: `${trend.arrow} ${t(`metrics.trend.${trend.kind}`)}`, noteClass: TREND_CLASS[trend.kind] ?? 'text-fg-secondary' } : {}),
        }),
      ],
    },
    {
      title: t('metrics.group.ventilation'),
      tiles: [
        tile('VE', formatValue(live.currentMinuteVentilation, 1), 'L/min', 've'),
        tile('Rf', formatValue(live.currentBreathRate), '/min', 'rf'),
        tile('VT', tidalText.value, tidalText.unit, 'vt'),
        tile('Breath variability', formatValue(tidalVolumeCv(history, 60, 8), 1), '%', 'breath_variability', { name: t('metrics.tile.breath_variability') }),
      ],
    },
    {
      title: t('metrics.group.ventilatory_efficiency'),
      tiles: [
        tile('VE/VO₂', formatValue(ratio(live.currentMinuteVentilation, vo2 === null ? null : vo2 / 1000), 1), '', 'vevo2'),
        tile('VE/VCO₂', formatValue(ratio(live.currentMinuteVentilation, vco2 === null ? null : vco2 / 1000), 1), '', 'vevco2'),
        tile('PETO₂', formatValue(partialPressureMmHg(etO2, live.currentPressureHpa), 1), 'mmHg', 'peto2'),
        tile('PETCO₂', formatValue(partialPressureMmHg(etCo2, live.currentPressureHpa), 1), 'mmHg', 'petco2'),
      ],
    },
    {
      title: t('metrics.group.expired_gas'),
      tiles: [
        tile('FeO₂', formatValue(o2, 2), '%', 'feo2', o2 !== null && o2 >= 19 ? { valueClass: 'text-warning' } : {}),
        tile('FeCO₂', formatValue(co2, 2), '%', 'feco2', co2 !== null && co2 <= 1 ? { valueClass: 'text-warning' } : {}),
        tile('etO₂', formatValue(etO2, 2), '%', 'eto2'),
        tile('etCO₂', formatValue(etCo2, 2), '%', 'etco2'),
      ],
    },
    {
      title: t('metrics.group.metabolism'),
      tiles: [
        tile('Fat oxidation', formatValue(oxidation?.fat, 2), 'g/min', 'fat_oxidation', { name: t('metrics.tile.fat_oxidation') }),
        tile('Carb oxidation', formatValue(oxidation?.carb, 2), 'g/min', 'carb_oxidation', { name: t('metrics.tile.carb_oxidation') }),
        tile('EE', formatValue(energy), t('metrics.unit_kcal_day'), 'ee', { name: t('metrics.tile.ee') }),
        tile('Live RER', formatValue(last30sMean(history, 'deviceRer'), 2), '', 'live_rer', { name: t('metrics.tile.live_rer') }),
      ],
    },
  ]
  if (live.activityType !== 'rest') {
    groups.push({
      title: t('metrics.group.workload'),
      tiles: [
        tile('Power/kg', formatValue(power === null ? null : perKg(power), 2), 'W/kg', 'power_kg', { name: t('metrics.tile.power_kg') }),
        tile('Economy', formatValue(economy(vo2, power), 1), 'mL/min/W', 'economy', { name: t('metrics.tile.economy') }),
        tile('Gross efficiency', formatValue(grossEfficiency(power, vo2), 1), '%', 'efficiency', { name: t('metrics.tile.gross_efficiency') }),
        tile('Cadence', formatValue(live.currentCadence), 'rpm', 'cadence', { name: t('metrics.tile.cadence') }),
      ],
    })
  }
  groups.push({
    title: t('metrics.group.recovery'),
    tiles: [
      tile('HR recovery 1 min', formatValue(rec.hrDrop), 'bpm', 'hr_recovery', { name: t('metrics.tile.hr_recovery') }),
      tile('VO₂ recovery 1 min', formatValue(rec.vo2DropPct), '%', 'vo2_recovery', { name: t('metrics.tile.vo2_recovery') }),
      tile('VO₂ recovery t½', formatValue(rec.halfTimeSeconds), 's', 'vo2_half_time', { name: t('metrics.tile.vo2_half_time') }),
      tile('Breaths', formatValue(history.length), '', 'breaths', { name: t('metrics.tile.breaths') }),
    ],
  })
  return groups
}

function spread(text: { value: string; unit: string }): [string, string] {
  return [text.value, text.unit]
}
