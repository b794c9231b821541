// The session CSV document the way the program's back end writes it: a "# "
// header block describing the session, a lone "#", the line of the 27 column
// names, then one row per reading with a fixed number of decimals per column.
// Every line ends with a line feed.
import type { Session, SessionReading } from '../session'

export const CSV_COLUMNS = [
  'second', 'vo2_ml_min', 'vco2_ml_min', 'rer', 'calories_per_min', 'fat_pct', 'cho_pct', 'respiratory_rate',
  'breath_volume_ml', 've_stpd', 'breath_duration_s', 'oxygen_pct', 'carbon_dioxide_pct', 'temperature_c',
  'ambient_temperature_c', 'ambient_pressure_hpa', 'heart_rate_bpm', 'power_watts', 'cadence_rpm', 'rer_raw',
  'fat_pct_raw', 'cho_pct_raw', 'vo2_ml_min_raw', 'vco2_ml_min_raw', 'calories_per_min_raw',
  'respiratory_rate_raw', 've_stpd_raw',
] as const

/** Each column: the reading field it shows and its decimals ("int" for whole numbers). */
export const CSV_FIELDS: readonly [keyof SessionReading, number | 'int'][] = [
  ['second', 'int'], ['vo2MlMin', 1], ['vco2MlMin', 1], ['rer', 3], ['caloriesPerMin', 2], ['fatPct', 1],
  ['choPct', 1], ['respiratoryRate', 1], ['breathVolumeMl', 0], ['veStpd', 1], ['breathDurationS', 2],
  ['oxygenPct', 2], ['carbonDioxidePct', 2], ['temperatureC', 1], ['ambientTemperatureC', 1],
  ['ambientPressureHpa', 1], ['heartRateBpm', 'int'], ['powerWatts', 'int'], ['cadenceRpm', 'int'], ['rerRaw', 3],
  ['fatPctRaw', 1], ['choPctRaw', 1], ['vo2MlMinRaw', 1], ['vco2MlMinRaw', 1], ['caloriesPerMinRaw', 2],
  ['respiratoryRateRaw', 1], ['veStpdRaw', 1],
]

/** Fixed-point text with exactly `decimals` digits, rounded from the exact
 *  value of the double with ties to the even digit (0.125 -> "0.12", 512.5 ->
 *  "512"), a minus sign kept on values that round to zero ("-0.0"). */
export function formatFixed(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return ''
  const negative = value < 0 || Object.is(value, -0)
  const magnitude = Math.abs(value)
  let digits: bigint
  if (magnitude >= 1e21) {
    // Whole numbers that large have no fraction to round.
    digits = BigInt(magnitude) * 10n ** BigInt(decimals)
  } else {
    // toFixed(100) spells out the exact binary value (every double that can
    // sit on a tie has far fewer than 100 fraction digits).
    const [whole, fraction] = magnitude.toFixed(100).split('.')
    const kept = fraction.slice(0, decimals)
    const rest = fraction.slice(decimals)
    digits = BigInt(whole + kept)
    const up = rest[0] > '5' || (rest[0] === '5' && (/[1-9]/.test(rest.slice(1)) || digits % 2n === 1n))
    if (up) digits += 1n
  }
  let text = digits.toString().padStart(decimals + 1, '0')
  if (decimals > 0) text = `${text.slice(0, -decimals)}.${text.slice(-decimals)}`
  return negative ? `-${text}` : text
}

function formatField(value: number | null, decimals: number | 'int'): string {
  if (value === null || value === undefined) return ''
  return decimals === 'int' ? String(Math.trunc(value)) : formatFixed(value, decimals)
}

export function csvRow(reading: SessionReading): string {
  return CSV_FIELDS.map(([key, decimals]) => formatField(reading[key], decimals)).join(',')
}

// Header texts stay on their line: a line break inside one becomes a blank.
const LINE_BREAKS = /[\r\n\u000b\u000c\u0085\u2028\u2029]/g

export function headerLine(text: string): string {
  return `# ${text.replace(LINE_BREAKS, ' ')}`
}

export interface CsvPerson {
  name: string
  weightKg: number | null
}

/** The document for a session, its person (null when unknown), its readings
 *  and the export time (RFC 3339 text in UTC). */
export function sessionCsv(
  session: Session,
  person: CsvPerson | null,
  readings: readonly SessionReading[],
  exportedAt: string,
  version: string,
): string {
  const lines: string[] = [headerLine(`Ventalora Export v${version}`), headerLine(`Exported At: ${exportedAt}`)]
  const optional = (label: string, value: string | number | null, suffix = '') => {
    if (value !== null && value !== undefined) lines.push(headerLine(`${label}: ${value}${suffix}`))
  }
  const device = (label: string, name: string | null, demo: boolean) => optional(label, name, demo ? ' (demo)' : '')
  optional('Metabolic Model', session.metabolicModel)
  optional('Session', session.name)
  optional('Description', session.description)
  optional('Activity', session.activityType)
  optional('Protocol', session.protocol)
  optional('Date', session.startedAt)
  optional('Duration', session.durationSeconds, 's')
  optional('Breaths', session.totalBreaths)
  if (person) {
    optional('Person', person.name)
    if (person.weightKg !== null) optional('Weight', formatFixed(person.weightKg, 1), ' kg')
  }
  optional('RPE', session.rpeData)
  device('Spiro Device', session.spiroDeviceName, session.spiroIsDemo)
  optional('Spiro Type', session.spiroDeviceType)
  optional('Spiro Firmware', session.spiroFirmware)
  optional('Spiro Serial', session.spiroSerial)
  optional('Spiro Battery', session.spiroBatteryPct, '%')
  optional('VO2 Master Venturi', session.venturiSize)
  optional('VO2 Master Mask', session.maskSize)
  device('HR Device', session.hrDeviceName, session.hrIsDemo)
  device('Power Device', session.powerDeviceName, session.powerIsDemo)
  lines.push('#', CSV_COLUMNS.join(','))
  for (const reading of readings) lines.push(csvRow(reading))
  return lines.join('\n') + '\n'
}

/** A moment as RFC 3339 text in UTC with the offset +00:00, the fraction
 *  only when it is not zero ("2026-04-15T10:00:00.250+00:00"). */
export function rfc3339Utc(moment: Date): string {
  const iso = moment.toISOString() // 2026-04-15T10:00:00.250Z
  const [main, millis] = iso.slice(0, -1).split('.')
  return `${main}${millis && millis !== '000' ? `.${millis}` : ''}+00:00`
}
