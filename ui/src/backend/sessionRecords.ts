// The stored session, its readings and its raw analyser samples as the
// session commands answer them (camelCase keys, every key present, absent
// values as null).
import { num, record, text, type Shape } from './shape'

export interface Session {
  id: string
  personId: string
  deviceId: string | null
  name: string
  activityType: string
  protocol: string | null
  /** The test protocol as JSON text, stored as given. */
  protocolConfig: string | null
  description: string | null
  startedAt: string
  endedAt: string | null
  durationSeconds: number | null
  totalBreaths: number
  status: string
  hasPower: boolean
  hasHr: boolean
  /** The ratings (`RpeEntry`) as JSON text, stored as given. */
  rpeData: string | null
  createdAt: string
  spiroDeviceName: string | null
  spiroDeviceType: string | null
  spiroFirmware: string | null
  spiroSerial: string | null
  spiroBatteryPct: number | null
  spiroIsDemo: boolean
  hrDeviceName: string | null
  hrIsDemo: boolean
  powerDeviceName: string | null
  powerIsDemo: boolean
  metabolicModel: string | null
  venturiSize: string | null
  maskSize: string | null
}

export interface SessionReading {
  second: number
  vo2MlMin: number | null
  vco2MlMin: number | null
  rer: number | null
  caloriesPerMin: number | null
  fatPct: number | null
  choPct: number | null
  respiratoryRate: number | null
  breathDurationS: number | null
  oxygenPct: number | null
  carbonDioxidePct: number | null
  temperatureC: number | null
  ambientTemperatureC: number | null
  ambientPressureHpa: number | null
  heartRateBpm: number | null
  powerWatts: number | null
  cadenceRpm: number | null
  veStpd: number | null
  breathVolumeMl: number | null
  rerRaw: number | null
  fatPctRaw: number | null
  choPctRaw: number | null
  vo2MlMinRaw: number | null
  vco2MlMinRaw: number | null
  caloriesPerMinRaw: number | null
  respiratoryRateRaw: number | null
  veStpdRaw: number | null
  endTidalO2Pct: number | null
  endTidalCo2Pct: number | null
  deviceRer: number | null
}

/** A session's readings as columns (get_session_readings_columns): every key
 *  of a reading once, with its values in order of second, so a long session
 *  crosses to the page in fewer bytes and is read in one parse. */
export type SessionReadingColumns = { readonly [K in keyof SessionReading]: readonly SessionReading[K][] }

/** The keys of a reading, in the order the back end writes them. */
export const READING_KEYS = [
  'second', 'vo2MlMin', 'vco2MlMin', 'rer', 'caloriesPerMin', 'fatPct', 'choPct', 'respiratoryRate', 'breathDurationS',
  'oxygenPct', 'carbonDioxidePct', 'temperatureC', 'ambientTemperatureC', 'ambientPressureHpa', 'heartRateBpm',
  'powerWatts', 'cadenceRpm', 'veStpd', 'breathVolumeMl', 'rerRaw', 'fatPctRaw', 'choPctRaw', 'vo2MlMinRaw',
  'vco2MlMinRaw', 'caloriesPerMinRaw', 'respiratoryRateRaw', 'veStpdRaw', 'endTidalO2Pct', 'endTidalCo2Pct', 'deviceRer',
] as const satisfies readonly (keyof SessionReading)[]

/** The readings of the columns, each a record with every key (as the list of get_session_readings has them). */
export function readingsFromColumns(c: SessionReadingColumns): SessionReading[] {
  const n = c.second.length
  const out = new Array<SessionReading>(n)
  for (let i = 0; i < n; i++) {
    out[i] = {
      second: c.second[i], vo2MlMin: c.vo2MlMin[i], vco2MlMin: c.vco2MlMin[i], rer: c.rer[i], caloriesPerMin: c.caloriesPerMin[i],
      fatPct: c.fatPct[i], choPct: c.choPct[i], respiratoryRate: c.respiratoryRate[i], breathDurationS: c.breathDurationS[i],
      oxygenPct: c.oxygenPct[i], carbonDioxidePct: c.carbonDioxidePct[i], temperatureC: c.temperatureC[i],
      ambientTemperatureC: c.ambientTemperatureC[i], ambientPressureHpa: c.ambientPressureHpa[i], heartRateBpm: c.heartRateBpm[i],
      powerWatts: c.powerWatts[i], cadenceRpm: c.cadenceRpm[i], veStpd: c.veStpd[i], breathVolumeMl: c.breathVolumeMl[i],
      rerRaw: c.rerRaw[i], fatPctRaw: c.fatPctRaw[i], choPctRaw: c.choPctRaw[i], vo2MlMinRaw: c.vo2MlMinRaw[i],
      vco2MlMinRaw: c.vco2MlMinRaw[i], caloriesPerMinRaw: c.caloriesPerMinRaw[i], respiratoryRateRaw: c.respiratoryRateRaw[i],
      veStpdRaw: c.veStpdRaw[i], endTidalO2Pct: c.endTidalO2Pct[i], endTidalCo2Pct: c.endTidalCo2Pct[i], deviceRer: c.deviceRer[i],
    }
  }
  return out
}

/** One perceived-exertion rating: the second it was given at, 1 to 10, and
 *  the stage when the cue belonged to one. A session keeps its ratings as
 *  JSON text (`rpeData`), a list of these. */
export interface RpeEntry {
  second: number
  value: number
  stageIndex?: number
  stageName?: string
}

/** One raw analyser sample (about 30 a second, KVX-1), times in milliseconds. */
export interface RawSample {
  /** Since the recording's live clock started. */
  tMs: number
  /** The analyser's own time stamp. */
  devTMs: number
  o2Pct: number | null
  co2Pct: number | null
  rer: number | null
  dpPa: number | null
  phase: number
  breathN: number
}

export const session = record<Session>('a session', { id: text, name: text, startedAt: text })
export const sessionReading = record<SessionReading>('a reading', { second: num })

/** Readings' columns: every key a list, all of one length, every second a number. */
export const sessionReadingColumns: Shape<SessionReadingColumns> = {
  what: "readings' columns",
  problem(value) {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return "expected readings' columns"
    const columns = value as Record<string, unknown>
    const seconds = columns.second
    if (!Array.isArray(seconds)) return '.second expected a list'
    for (const key of READING_KEYS) {
      const column = columns[key]
      if (!Array.isArray(column)) return `.${key} expected a list`
      if (column.length !== seconds.length) return `.${key} has ${column.length} values, .second ${seconds.length}`
    }
    for (let i = 0; i < seconds.length; i++) {
      const wrong = num.problem(seconds[i])
      if (wrong !== null) return `.second[${i}] ${wrong}`
    }
    return null
  },
}
export const rawSample = record<RawSample>('a raw sample', { tMs: num })
export const rpeEntry = record<RpeEntry>('a rating', { second: num, value: num })
