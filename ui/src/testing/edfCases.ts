// Sessions written as EDF+ for the tests, each with what a reader must find
// in the file: header fields, signals with their physical values per sample
// (built here second by second from how the session was made), annotations.
import type { SessionReading } from '../backend/sessionRecords'
import type { EdfInfo, EdfRawSample } from '../report/edf'

export interface ExpectedSignal {
  label: string
  unit: string
  transducer: string
  physMin: string
  physMax: string
  fs: number
  values: number[]
}

export interface EdfCase {
  name: string
  info: EdfInfo
  readings: SessionReading[]
  raw: EdfRawSample[]
  expect: {
    start: [number, number, number, number, number, number]
    patientAdditional: string
    /** As a reader shows the field: "_" read as a blank, "X" as nothing. */
    equipment: string
    recordingAdditional: string
    records: number
    signals: ExpectedSignal[]
    /** onset in seconds, duration text ("" when none), text */
    annotations: [number, string, string][]
  }
}

const NULLS = {
  vo2MlMin: null, vco2MlMin: null, rer: null, caloriesPerMin: null, fatPct: null, choPct: null, respiratoryRate: null,
  breathDurationS: null, oxygenPct: null, carbonDioxidePct: null, temperatureC: null, ambientTemperatureC: null,
  ambientPressureHpa: null, heartRateBpm: null, powerWatts: null, cadenceRpm: null, veStpd: null, breathVolumeMl: null,
  rerRaw: null, fatPctRaw: null, choPctRaw: null, vo2MlMinRaw: null, vco2MlMinRaw: null, caloriesPerMinRaw: null,
  respiratoryRateRaw: null, veStpdRaw: null, endTidalO2Pct: null, endTidalCo2Pct: null, deviceRer: null,
}

export const emptyReading = (second: number, values: Partial<SessionReading> = {}): SessionReading => ({ ...NULLS, second, ...values })

const S = 'breath-by-breath, step-hold 1 Hz'
const SAMPLED = 'sampled per breath, step-hold 1 Hz'

/** Label, unit, transducer and field of the 1-Hz signals, in file order. */
const BREATH_DEFS: [string, string, string, keyof SessionReading][] = [
  ['VO2', 'mL/min', `STPD, ${S}`, 'vo2MlMin'],
  ['VCO2', 'mL/min', `STPD, ${S}`, 'vco2MlMin'],
  ['RER', '', `Haldane, ${S}`, 'rer'],
  ['VE', 'L/min', `STPD, ${S}`, 'veStpd'],
  ['VT', 'mL', `exhaled, ${S}`, 'breathVolumeMl'],
  ['RR', '1/min', S, 'respiratoryRate'],
  ['FeO2', '%', `mixed-expired, dry, ${S}`, 'oxygenPct'],
  ['FeCO2', '%', `mixed-expired, dry, ${S}`, 'carbonDioxidePct'],
  ['EE', 'kcal/min', `Weir, ${S}`, 'caloriesPerMin'],
  ['etO2', '%', `end-tidal, dry, ${S}`, 'endTidalO2Pct'],
  ['etCO2', '%', `end-tidal, dry, ${S}`, 'endTidalCo2Pct'],
  ['RER live', '', `TLQ58 Live-RER, alveolar mean, ${S}`, 'deviceRer'],
  ['HR', 'bpm', SAMPLED, 'heartRateBpm'],
  ['Power', 'W', SAMPLED, 'powerWatts'],
  ['Cadence', 'rpm', SAMPLED, 'cadenceRpm'],
]
const ALWAYS = 9

/** The physical range's upper end as the writer rounds it: up to 0.001, at least 1 above 0 when all are 0. */
const upper = (values: number[]) => {
  const hi = Math.max(0, ...values)
  return String(hi < 0.000001 ? 1 : Math.ceil(hi * 1000) / 1000)
}
const lower = (values: number[]) => String(Math.floor(Math.min(0, ...values) * 1000) / 1000)

/** The 1-Hz signals of readings held over `records` seconds. */
function heldSignals(readings: SessionReading[], count: number, records: number): ExpectedSignal[] {
  return BREATH_DEFS.slice(0, count).map(([label, unit, transducer, key]) => {
    const values = Array.from({ length: records }, (_, k) => {
      const before = readings.filter((r) => r.second <= k)
      const r = before[before.length - 1]
      return r === undefined || k - r.second > 20 ? 0 : ((r[key] as number | null) ?? 0)
    })
    return { label, unit, transducer, physMin: lower(values), physMax: upper(values), fs: 1, values }
  })
}

/** A ramp: breaths each second from 0 to 29 and from 55 to 59 (a 26-s pause
 *  between), every value known, HR missing in breath 10. */
function rampCase(): EdfCase {
  const seconds = [...Array.from({ length: 30 }, (_, i) => i), 55, 56, 57, 58, 59]
  const value = (s: number) => ({
    vo2MlMin: 1000 + 37.3 * s,
    vco2MlMin: 900 + 41.1 * s,
    rer: 0.9 + 0.004 * s,
    veStpd: 30 + 0.77 * s,
    breathVolumeMl: 1500 + 11 * s,
    respiratoryRate: 20 + 0.2 * s,
    oxygenPct: 16.5 - 0.01 * s,
    carbonDioxidePct: 3.9 + 0.02 * s,
    caloriesPerMin: 5 + 0.1234 * s,
    endTidalO2Pct: 15 + 0.01 * s,
    endTidalCo2Pct: 5 + 0.015 * s,
    deviceRer: 0.95 + 0.001 * s,
    heartRateBpm: s === 10 ? null : 100 + s,
    powerWatts: 100 + 5 * s,
    cadenceRpm: 90,
  })
  const readings = seconds.map((s) => emptyReading(s, { ...value(s), breathDurationS: s === 0 ? 0 : s % 2 ? 2.5 : 3 }))
  const records = 62
  const signals = heldSignals(readings, BREATH_DEFS.length, records)
  const breaths = readings.map((r, i): [number, string, string] => {
    const dur = r.breathDurationS as number
    return [Math.max(0, r.second - dur), dur > 0 ? String(dur) : '', `Breath ${i + 1}`]
  })
  return {
    name: 'ramp',
    info: {
      startedAt: '2026-04-15T10:05:09+12:00',
      durationSeconds: 61.2,
      name: 'Ramp',
      deviceName: 'Calibre Bio',
      firmware: '1.2',
      appVersion: '0.1.1-alpha.19',
      weightKg: 72.5,
      rpe: [
        { second: 20, value: 4, stageName: 'Base' },
        { second: -5, value: 2 },
        { second: 58, value: 7 },
      ],
    },
    readings,
    raw: [],
    expect: {
      start: [2026, 4, 15, 10, 5, 9],
      patientAdditional: 'Weight_72.5kg',
      equipment: 'Calibre Bio 1.2',
      recordingAdditional: 'Ventalora_0.1.1-alpha.19',
      records,
      signals,
      annotations: [...breaths, [20, '', 'RPE 4 (Base)'], [0, '', 'RPE 2'], [58, '', 'RPE 7']],
    },
  }
}

/** Three breaths and raw samples at 30 Hz over 4 s whose analyser clock runs
 *  2.5 s ahead; no samples from 1.5 s to 2.0 s (a gap over 0.2 s). */
function rawCase(): EdfCase {
  const readings = [0, 1, 2].map((s) => emptyReading(s, { vo2MlMin: 1500, vco2MlMin: 1400, rer: 0.93 }))
  const raw: EdfRawSample[] = []
  const at = (j: number) => ({ o2Pct: 16 + 0.01 * j, co2Pct: 4 + 0.02 * j, dpPa: -50 + 1.5 * j, rer: j % 7 === 0 ? null : 0.9, phase: j % 3 })
  for (let j = 0; j < 120; j++) {
    if (j >= 45 && j < 60) continue
    const tMs = Math.floor((j * 1000) / 30)
    raw.push({ tMs, devTMs: tMs + 2500, ...at(j) })
  }
  const records = 4
  // Sample j lies at floor(j × 1000/30) ms of the recording's clock; in the
  // gap a slot holds sample 44 while it is at most 0.2 s old.
  const slot = (j: number): number | null => {
    if (j < 45 || j >= 60) return j
    return j / 30 - Math.floor(44000 / 30) / 1000 <= 0.2 ? 44 : null
  }
  const column = (f: (j: number) => number | null) => Array.from({ length: 30 * records }, (_, j) => {
    const from = slot(j)
    return from === null ? 0 : (f(from) ?? 0)
  })
  const signals = heldSignals(readings, ALWAYS, records)
  const rawDefs: [string, string, string, (j: number) => number | null][] = [
    ['O2', '%', 'TLQ58 dry O2, raw 30 Hz', (j) => at(j).o2Pct],
    ['CO2', '%', 'TLQ58 dry CO2, raw 30 Hz', (j) => at(j).co2Pct],
    ['dP', 'Pa', 'SDP31 pneumotach, exhale > 0, raw 30 Hz', (j) => at(j).dpPa],
    ['RER raw', '', 'TLQ58 Live-RER, raw 30 Hz', (j) => at(j).rer],
    ['Phase', '', '0 idle, 1 inhale, 2 exhale', (j) => at(j).phase],
  ]
  for (const [label, unit, transducer, f] of rawDefs) {
    const values = column(f)
    signals.push({ label, unit, transducer, physMin: lower(values), physMax: upper(values), fs: 30, values })
  }
  return {
    name: 'raw',
    info: { startedAt: '2026-01-02 03:04:05', durationSeconds: 4, name: 'Raw', deviceName: null, firmware: 'fw 2', appVersion: null, weightKg: 75, rpe: [] },
    readings,
    raw,
    expect: {
      // Stored without a zone: UTC, shown in the test's zone (UTC+13 in January).
      start: [2026, 1, 2, 16, 4, 5],
      patientAdditional: 'Weight_75kg',
      equipment: 'fw 2',
      recordingAdditional: 'Ventalora_X',
      records,
      signals,
      annotations: [[0, '', 'Breath 1'], [1, '', 'Breath 2'], [2, '', 'Breath 3']],
    },
  }
}

/** No readings and a duration of 3 s: every sample 0, every range 0 … 1. */
function emptyCase(): EdfCase {
  return {
    name: 'empty',
    info: { startedAt: '2026-04-15T10:00:00Z', durationSeconds: 3, name: 'Empty', deviceName: null, firmware: null, appVersion: null, weightKg: null, rpe: [] },
    readings: [emptyReading(0, { vo2MlMin: 0 }), emptyReading(1, { vo2MlMin: Number.NaN, heartRateBpm: 120 })],
    raw: [],
    expect: {
      start: [2026, 4, 15, 22, 0, 0],
      patientAdditional: '',
      equipment: '',
      recordingAdditional: 'Ventalora_X',
      records: 3,
      signals: heldSignals([], ALWAYS, 3),
      annotations: [],
    },
  }
}

export const EDF_CASES: EdfCase[] = [rampCase(), rawCase(), emptyCase()]

/** The expectations as lines of tab-separated fields for the reader's check. */
export function expectationText(c: EdfCase, edfPath: string): string {
  const e = c.expect
  const lines = [
    ['edf', edfPath],
    ['start', ...e.start.map(String)],
    ['patient_additional', e.patientAdditional],
    ['equipment', e.equipment],
    ['recording_additional', e.recordingAdditional],
    ['records', String(e.records)],
    ...e.signals.flatMap((s) => [
      ['signal', s.label, s.unit, s.transducer, s.physMin, s.physMax, String(s.fs)],
      ['values', s.label, s.values.map((v) => String(v)).join(' ')],
    ]),
    ...e.annotations.map(([onset, duration, text]) => ['annotation', String(onset), duration, text]),
  ]
  return lines.map((l) => l.join('\t')).join('\n') + '\n'
}
