import { describe, expect, it } from 'vitest'
import { CSV_COLUMNS, CSV_FIELDS } from '../export/csvText'
import { demoCsv, demoJson, demoStoredReadings } from './demoExport'
import { demoSessionRecord, generateDemoReadings } from './demoSession'

const NOW = new Date(Date.UTC(2026, 11, 17, 7, 52, 11, 5))
const session = demoSessionRecord('VO₂max ramp — demo', 'Demo notes\nover two lines')

// The rules every CSV export follows: version line, "# " header lines, a lone
// "#", the 27 column names, then rows of 27 fields with fixed decimals per
// column, every line ended by a line feed.
function parseExportCsv(text: string) {
  expect(text.endsWith('\n')).toBe(true)
  const lines = text.slice(0, -1).split('\n')
  expect(lines.some((l) => l.includes('\r'))).toBe(false)
  expect(lines[0]).toBe(`# Ventalora Export v${__APP_VERSION__}`)
  const end = lines.indexOf('#')
  const header = lines.slice(0, end)
  for (const line of header) expect(line.startsWith('# ')).toBe(true)
  expect(lines[end + 1]).toBe(CSV_COLUMNS.join(','))
  const rows = lines.slice(end + 2).map((line) => {
    const fields = line.split(',')
    expect(fields).toHaveLength(27)
    fields.forEach((field, i) => {
      const decimals = CSV_FIELDS[i][1]
      const pattern = decimals === 'int' || decimals === 0 ? /^-?\d+$/ : new RegExp(`^-?\\d+\\.\\d{${decimals}}$`)
      if (field !== '' || i === 0) expect(field, `${CSV_COLUMNS[i]} "${field}"`).toMatch(pattern)
    })
    return fields
  })
  return { header, rows }
}

describe('the demo session as CSV', () => {
  const { header, rows } = parseExportCsv(demoCsv(session, NOW))

  it('has the header of the back end\'s layout for a session without person and devices', () => {
    expect(header).toEqual([
      `# Ventalora Export v${__APP_VERSION__}`,
      '# Exported At: 2026-12-17T07:52:11.005+00:00',
      '# Metabolic Model: calibre',
      '# Session: VO₂max ramp — demo',
      '# Description: Demo notes over two lines',
      '# Activity: cycling',
      '# Protocol: vo2max_ramp',
      '# Date: 2026-04-15T10:00:00Z',
      '# Duration: 1235s',
      '# Breaths: 516',
      `# RPE: ${session.rpeData}`,
    ])
  })

  it('has one row per generated breath with the generated values', () => {
    const readings = generateDemoReadings()
    expect(rows).toHaveLength(readings.length)
    const col = (name: string) => CSV_COLUMNS.indexOf(name as (typeof CSV_COLUMNS)[number])
    rows.forEach((fields, i) => {
      const r = readings[i]
      expect(Number(fields[col('second')])).toBe(r.second)
      expect(Number(fields[col('vo2_ml_min')])).toBeCloseTo(r.vo2, 1)
      expect(Number(fields[col('rer')])).toBeCloseTo(r.rer, 3)
      expect(Number(fields[col('breath_volume_ml')])).toBe(Math.round(r.tidalVolumeMl))
      expect(Number(fields[col('heart_rate_bpm')])).toBe(r.hr)
      expect(Number(fields[col('power_watts')])).toBe(r.power)
      expect(Number(fields[col('cadence_rpm')])).toBe(r.cadence)
      // Nothing the generator does not make: duration, gas fractions, temperatures, raw values.
      for (const name of ['breath_duration_s', 'oxygen_pct', 'temperature_c', 'ambient_pressure_hpa', 'rer_raw', 've_stpd_raw']) {
        expect(fields[col(name)]).toBe('')
      }
    })
  })

  it('is the same text for the same moment', () => {
    expect(demoCsv(session, NOW)).toBe(demoCsv(session, NOW))
  })
})

describe('the demo session as JSON', () => {
  const text = demoJson(session, NOW)
  const doc = JSON.parse(text)

  it('has the eight members of the export in byte order, without person, events or raw samples', () => {
    expect(Object.keys(doc)).toEqual(['analyzer_events', 'app', 'exported_at', 'person', 'raw_samples', 'readings', 'session', 'version'])
    expect(doc).toMatchObject({ analyzer_events: [], app: 'Ventalora', exported_at: '2026-12-17T07:52:11.005+00:00', person: null, raw_samples: [], version: __APP_VERSION__ })
    expect(text.startsWith('{\n  "analyzer_events": [],\n  "app": "Ventalora",')).toBe(true)
    expect(text.endsWith('\n}')).toBe(true)
  })

  it('holds the session as the screen holds it, keys sorted, the protocol embedded', () => {
    expect(Object.keys(doc.session)).toEqual([...Object.keys(session)].sort())
    expect(doc.session.name).toBe('VO₂max ramp — demo')
    expect(doc.session.protocolConfig.stages[12]).toEqual({ durationS: 300, instructions: 'Maintain 75W.', name: 'Cool-down', targetWatts: 75 })
    expect(typeof doc.session.rpeData).toBe('string')
  })

  it('holds every breath as a stored reading: whole numbers whole, fractions with a point', () => {
    expect(doc.readings).toHaveLength(516)
    expect(doc.readings[0]).toEqual(JSON.parse(JSON.stringify(demoStoredReadings()[0])))
    expect(Object.keys(doc.readings[0])).toEqual([...Object.keys(doc.readings[0])].sort())
    expect(text).toMatch(/\n {6}"second": 0,\n/)
    expect(text).toMatch(/\n {6}"heartRateBpm": 83,\n/)
    expect(text).not.toMatch(/"vo2MlMin": \d+,/)
  })
})
