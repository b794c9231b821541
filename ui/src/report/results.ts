// The report's numbers: headline results, the 30-second table, the breath
// history the replay shows, and the export file names.
import { finiteOrNull } from '../ground/numbers'
import type { HistoryPoint } from '../live/liveSession'
import type { HistoryPoint as DrawnPoint } from '../live/historyPoint'
import { cursorLabel } from '../live/chart/geometry'
import type { Session, SessionReading } from '../backend/sessionRecords'

export interface SessionResults {
  vo2maxMl: number | null
  vo2maxMlKg: number | null
  peakPower: number | null
  peakHr: number | null
  avgRmrKcal: number | null
  avgRmrRer: number | null
  avgRmrFatPct: number | null
}

const VO2MAX_WINDOW = 8
const RMR_FROM_S = 300
const orZero = (v: number | null | undefined) => finiteOrNull(v) ?? 0

function highest(values: (number | null)[]): number | null {
  let top: number | null = null
  for (const v of values) if (v !== null && Number.isFinite(v) && (top === null || v > top)) top = v
  return top
}

/** VO2max (highest mean of 8 consecutive breaths), peaks, and the resting
 *  values of an "rmr" session. Missing or non-finite values count as 0 in the
 *  means and are left out of the peaks. */
export function computeResults(readings: readonly SessionReading[], protocol: string | null, weightKg: number | null): SessionResults {
  const none: SessionResults = { vo2maxMl: null, vo2maxMlKg: null, peakPower: null, peakHr: null, avgRmrKcal: null, avgRmrRer: null, avgRmrFatPct: null }
  if (readings.length === 0) return none
  const vo2 = readings.map((r) => orZero(r.vo2MlMin))
  const w = Math.min(VO2MAX_WINDOW, vo2.length)
  let sum = 0
  for (let i = 0; i < w; i++) sum += vo2[i]
  let best = sum
  for (let i = w; i < vo2.length; i++) {
    sum += vo2[i] - vo2[i - w]
    best = Math.max(best, sum)
  }
  const peak = best / w
  const result: SessionResults = {
    ...none,
    vo2maxMl: Math.round(peak),
    vo2maxMlKg: weightKg !== null && weightKg > 0 ? peak / weightKg : null,
    peakPower: highest(readings.map((r) => r.powerWatts)),
    peakHr: highest(readings.map((r) => r.heartRateBpm)),
  }
  if (protocol === 'rmr') {
    const rest = readings.filter((r) => r.second >= RMR_FROM_S && !orZero(r.powerWatts))
    if (rest.length > 0) {
      const mean = (f: (r: SessionReading) => number) => rest.reduce((s, r) => s + f(r), 0) / rest.length
      const vo2Sum = rest.reduce((s, r) => s + orZero(r.vo2MlMin), 0)
      const vco2Sum = rest.reduce((s, r) => s + orZero(r.vco2MlMin), 0)
      result.avgRmrKcal = mean((r) => orZero(r.caloriesPerMin)) * 60 * 24
      result.avgRmrRer = vo2Sum > 0 ? vco2Sum / vo2Sum : null
      result.avgRmrFatPct = mean((r) => orZero(r.fatPct))
    }
  }
  return result
}

export interface TableRow {
  second: number
  power: number | null
  vo2: number
  vco2: number
  ve: number
  rer: number
  hr: number | null
  breathRate: number
  fat: number
}

const TABLE_WINDOW_S = 30

/** Means of 30-s windows (0–30, 30–60, …) over the breaths shown, each row
 *  stamped with its window's middle. The last window is the one that holds
 *  the last breath, also when that breath's second is a multiple of 30. */
export function thirtySecondTable(history: readonly DrawnPoint[]): TableRow[] {
  const entries = history.filter((p) => p.second >= 0)
  if (entries.length === 0) return []
  const buckets = new Map<number, DrawnPoint[]>()
  for (const p of entries) {
    const n = Math.floor(p.second / TABLE_WINDOW_S) * TABLE_WINDOW_S
    const bucket = buckets.get(n)
    if (bucket) bucket.push(p)
    else buckets.set(n, [p])
  }
  const mean = (ps: DrawnPoint[], f: (p: DrawnPoint) => number) => ps.reduce((s, p) => s + f(p), 0) / ps.length
  const meanOf = (ps: DrawnPoint[], f: (p: DrawnPoint) => number | null) => {
    const values = ps.map(f).filter((v): v is number => v !== null && Number.isFinite(v))
    return values.length > 0 ? values.reduce((s, v) => s + v, 0) / values.length : null
  }
  return [...buckets.keys()]
    .sort((a, b) => a - b)
    .map((n) => {
      const ps = buckets.get(n) as DrawnPoint[]
      const vo2 = mean(ps, (p) => orZero(p.vo2))
      const vco2 = mean(ps, (p) => orZero(p.vco2))
      return {
        second: n + TABLE_WINDOW_S / 2,
        power: meanOf(ps, (p) => p.power),
        vo2,
        vco2,
        ve: mean(ps, (p) => orZero(p.minuteVentilation)),
        rer: vo2 > 0 ? vco2 / vo2 : 0,
        hr: meanOf(ps, (p) => p.hr),
        breathRate: mean(ps, (p) => orZero(p.breathRate)),
        fat: Math.max(0, (1.67 * (vo2 - vco2)) / 1000),
      }
    })
}

/** "{m}:{ss}" of the whole seconds, minutes not padded. */
export function clockText(seconds: number): string {
  return cursorLabel(Math.max(0, Math.floor(seconds)))
}

/** A stored reading as the live view's breath (missing values 0 where the
 *  view needs a number). */
export function readingAsHistoryPoint(r: SessionReading): HistoryPoint {
  const n = finiteOrNull
  return {
    second: r.second,
    vo2: orZero(r.vo2MlMin),
    vco2: orZero(r.vco2MlMin),
    rer: orZero(r.rer),
    caloriesPerMin: orZero(r.caloriesPerMin),
    fatPct: orZero(r.fatPct),
    carbPct: orZero(r.choPct),
    breathRate: orZero(r.respiratoryRate),
    tidalVolumeMl: orZero(r.breathVolumeMl),
    minuteVentilation: orZero(r.veStpd),
    power: n(r.powerWatts),
    hr: n(r.heartRateBpm),
    cadence: n(r.cadenceRpm),
    vo2Raw: n(r.vo2MlMinRaw),
    vco2Raw: n(r.vco2MlMinRaw),
    rerRaw: n(r.rerRaw),
    fatPctRaw: n(r.fatPctRaw),
    carbPctRaw: n(r.choPctRaw),
    caloriesPerMinRaw: n(r.caloriesPerMinRaw),
    breathRateRaw: n(r.respiratoryRateRaw),
    minuteVentilationRaw: n(r.veStpdRaw),
    deviceRer: n(r.deviceRer),
    etO2Pct: n(r.endTidalO2Pct),
    etCo2Pct: n(r.endTidalCo2Pct),
    feO2Pct: n(r.oxygenPct),
    feCo2Pct: n(r.carbonDioxidePct),
  }
}

/** The name in lower case, every run of other characters than a–z and 0–9 one "-", none at either end. */
export function nameSlug(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '')
}

/** "{yyyy-mm-dd}-{slug}.{ext}" from the session's start (UTC date), or
 *  "ventalora-session-{id}.{ext}" without a session. */
export function reportFileName(session: Pick<Session, 'startedAt' | 'name'> | null, id: string, ext: string, startedAt: Date | null): string {
  if (!session || !startedAt) return `ventalora-session-${id}.${ext}`
  const date = startedAt.toISOString().slice(0, 10)
  return `${date}-${nameSlug(session.name)}.${ext}`
}

/** The values the report's analyses read: the value before smoothing where the reading has one. */
export function rawPreferred(r: SessionReading) {
  return {
    second: r.second,
    vo2MlMin: r.vo2MlMinRaw ?? r.vo2MlMin,
    vco2MlMin: r.vco2MlMinRaw ?? r.vco2MlMin,
    veStpd: r.veStpdRaw ?? r.veStpd,
    heartRateBpm: r.heartRateBpm,
    powerWatts: r.powerWatts,
    endTidalCo2Pct: r.endTidalCo2Pct,
    breathVolumeMl: r.breathVolumeMl,
    oxygenPct: r.oxygenPct,
    carbonDioxidePct: r.carbonDioxidePct,
    endTidalO2Pct: r.endTidalO2Pct,
  }
}
