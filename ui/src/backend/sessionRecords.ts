// The stored session, its readings and its raw analyser samples as the
// session commands answer them (camelCase keys, every key present, absent
// values as null).
import { num, record, text } from './shape'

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
export const rawSample = record<RawSample>('a raw sample', { tMs: num })
export const rpeEntry = record<RpeEntry>('a rating', { second: num, value: num })
