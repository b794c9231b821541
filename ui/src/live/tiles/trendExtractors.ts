// Per-breath values of the tiles that have a trend. Each gives the breath's
// value before the factor that depends on the moment (the person's weight, the
// current air pressure); `factor` is 1 where there is none.
import { dailyEnergy, fatCarbOxidation, grossEfficiency, partialPressureMmHg } from './derived'
import { positive, type HistoryPoint } from '../historyPoint'

export interface TrendContext {
  weightKg: number | null
  pressureHpa: number | null
}

export interface TrendExtractor {
  value: (p: HistoryPoint) => number | null
  factor: (ctx: TrendContext) => number | null
}

const one = () => 1
const perKg = (ctx: TrendContext) => {
  const w = positive(ctx.weightKg)
  return w === null ? null : 1 / w
}
// partialPressureMmHg is linear in the fraction: its value at 1 % is the factor.
const atPressure = (ctx: TrendContext) => partialPressureMmHg(1, ctx.pressureHpa)

function over(a: number | null, b: number | null): number | null {
  return a === null || b === null ? null : a / b
}

function fuel(p: HistoryPoint) {
  const vo2 = positive(p.vo2)
  const vco2 = positive(p.vco2)
  return vo2 === null || vco2 === null ? null : { vo2, vco2, oxidation: fatCarbOxidation(vo2, vco2) }
}

function plain(value: (p: HistoryPoint) => number | null): TrendExtractor {
  return { value, factor: one }
}

export const trendExtractors: Record<string, TrendExtractor> = {
  'VO₂/kg': { value: (p) => positive(p.vo2), factor: perKg },
  'VCO₂': plain((p) => positive(p.vco2)),
  'O₂ pulse': plain((p) => over(positive(p.vo2), positive(p.hr))),
  VE: plain((p) => positive(p.minuteVentilation)),
  Rf: plain((p) => positive(p.breathRate)),
  VT: plain((p) => positive(p.tidalVolumeMl)),
  'VE/VO₂': plain((p) => over(positive(p.minuteVentilation), over(positive(p.vo2), 1000))),
  'VE/VCO₂': plain((p) => over(positive(p.minuteVentilation), over(positive(p.vco2), 1000))),
  'PETO₂': { value: (p) => positive(p.etO2Pct), factor: atPressure },
  'PETCO₂': { value: (p) => positive(p.etCo2Pct), factor: atPressure },
  'FeO₂': plain((p) => positive(p.feO2Pct)),
  'FeCO₂': plain((p) => positive(p.feCo2Pct)),
  'etO₂': plain((p) => positive(p.etO2Pct)),
  'etCO₂': plain((p) => positive(p.etCo2Pct)),
  'Fat oxidation': plain((p) => fuel(p)?.oxidation?.fat ?? null),
  'Carb oxidation': plain((p) => fuel(p)?.oxidation?.carb ?? null),
  EE: plain((p) => {
    const f = fuel(p)
    return f === null ? null : dailyEnergy(f.vo2, f.vco2)
  }),
  'Live RER': plain((p) => positive(p.deviceRer)),
  'Power/kg': { value: (p) => positive(p.power), factor: perKg },
  Economy: plain((p) => over(positive(p.vo2), positive(p.power))),
  'Gross efficiency': plain((p) => grossEfficiency(p.power, p.vo2)),
  Cadence: plain((p) => positive(p.cadence)),
}

/** The breath's trend value of a tile (factor applied), or null. */
export function trendValue(key: string, p: HistoryPoint, ctx: TrendContext): number | null {
  const extractor = trendExtractors[key]
  if (!extractor) return null
  const v = extractor.value(p)
  const f = extractor.factor(ctx)
  return v === null || f === null ? null : v * f
}
