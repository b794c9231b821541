// The demo session's export texts, built in the interface in the same
// layouts as the back end's CSV and JSON exports.
import { rfc3339Utc, sessionCsv } from '../export/csvText'
import { sessionJson } from '../export/sessionJson'
import type { Session, SessionReading } from '../session'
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

/** The demo session (as the screen holds it) as CSV; it has no person. */
export function demoCsv(session: Session, now: Date = new Date()): string {
  return sessionCsv(session, null, demoStoredReadings(), rfc3339Utc(now), __APP_VERSION__)
}

/** The demo session (as the screen holds it) as JSON; it has no person, no
 *  analyser events and no raw samples. */
export function demoJson(session: Session, now: Date = new Date()): string {
  return sessionJson({
    session,
    person: null,
    readings: demoStoredReadings(),
    analyzerEvents: [],
    rawSamples: [],
    exportedAt: rfc3339Utc(now),
    app: 'Ventalora',
    version: __APP_VERSION__,
  })
}
