// The demo session's export texts, built in the interface: JSON of the
// session and its generated breaths, and CSV of the breaths as stored
// readings. The demo session is never stored, so the back end has neither.
import type { Session, SessionReading } from '../../backend/sessionRecords'
import { generateDemoReadings, type DemoReading } from './demoSession'

/** A generated breath as a stored reading: what the generator does not make is absent. */
export function demoReadingAsStored(r: DemoReading): SessionReading {
  return {
    second: r.second,
    vo2MlMin: r.vo2,
    vco2MlMin: r.vco2,
    rer: r.rer,
    caloriesPerMin: r.caloriesPerMin,
    fatPct: r.fatPct,
    choPct: r.carbPct,
    respiratoryRate: r.breathRate,
    breathDurationS: null,
    oxygenPct: null,
    carbonDioxidePct: null,
    temperatureC: null,
    ambientTemperatureC: null,
    ambientPressureHpa: null,
    heartRateBpm: r.hr,
    powerWatts: r.power,
    cadenceRpm: r.cadence,
    veStpd: r.minuteVentilation,
    breathVolumeMl: r.tidalVolumeMl,
    rerRaw: null,
    fatPctRaw: null,
    choPctRaw: null,
    vo2MlMinRaw: null,
    vco2MlMinRaw: null,
    caloriesPerMinRaw: null,
    respiratoryRateRaw: null,
    veStpdRaw: null,
    endTidalO2Pct: r.etO2Pct,
    endTidalCo2Pct: r.etCo2Pct,
    deviceRer: null,
  }
}

export function demoStoredReadings(): SessionReading[] {
  return generateDemoReadings().map(demoReadingAsStored)
}

/** The columns of the demo session's CSV, in their order: the stored
 *  reading's own keys. */
export const DEMO_CSV_KEYS = [
  'second', 'vo2MlMin', 'vco2MlMin', 'rer', 'caloriesPerMin', 'fatPct', 'choPct', 'respiratoryRate', 'heartRateBpm',
  'powerWatts', 'cadenceRpm', 'veStpd', 'breathVolumeMl', 'rerRaw', 'fatPctRaw', 'choPctRaw', 'vo2MlMinRaw',
  'vco2MlMinRaw', 'caloriesPerMinRaw', 'respiratoryRateRaw', 'veStpdRaw',
] as const satisfies readonly (keyof SessionReading)[]

const csvValue = (v: number | null) => (v === null || !Number.isFinite(v) ? '' : String(v))

/** The demo breaths as CSV: the line of keys, then one line per breath with
 *  its values in that order (a missing value as an empty field); lines are
 *  separated by a line feed, none after the last. */
export function demoCsv(): string {
  const lines = [DEMO_CSV_KEYS.join(',')]
  for (const r of demoStoredReadings()) lines.push(DEMO_CSV_KEYS.map((k) => csvValue(r[k])).join(','))
  return lines.join('\n')
}

/** The demo session as JSON: the session record as the screen holds it and
 *  the generated breaths, indented by two blanks. */
export function demoJson(session: Session): string {
  return JSON.stringify({ session, readings: generateDemoReadings() }, null, 2)
}
