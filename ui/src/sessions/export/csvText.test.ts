import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Session, SessionReading } from '../session'
import { CSV_COLUMNS, csvRow, formatFixed, headerLine, rfc3339Utc, sessionCsv } from './csvText'
import { JsonFloat, parseJsonKeepingNumbers, type JsonValue } from './jsonText'

const DATA = join(import.meta.dirname, '..', '..', '..', '..', 'tests', 'db', 'data')

describe('fixed decimals as the back end writes them', () => {
  it.each([
    [512.6, 0, '513'], [512.5, 0, '512'], [513.5, 0, '514'], [0.125, 2, '0.12'], [0.375, 2, '0.38'],
    [0.8456, 3, '0.846'], [16.5, 2, '16.50'], [-0.04, 1, '-0.0'], [-0, 1, '-0.0'], [-0.0001, 3, '-0.000'],
    [0, 0, '0'], [-1.25, 1, '-1.2'], [1e21, 1, '1000000000000000000000.0'], [2.675, 2, '2.67'],
    [1000000, 1, '1000000.0'], [0.05, 1, '0.1'], [1.005, 2, '1.00'], [999.95, 1, '1000.0'], [9.5, 0, '10'],
  ])('%d with %i decimals is %s', (value, decimals, text) => {
    expect(formatFixed(value, decimals)).toBe(text)
  })

  it('a reading with nothing but its second is the second and 26 commas', () => {
    const empty = Object.fromEntries(CSV_COLUMNS.map((_, i) => [`k${i}`, null]))
    expect(csvRow({ ...(empty as unknown as SessionReading), second: 3 } as SessionReading)).toBe('3' + ','.repeat(26))
  })
})

describe('header lines', () => {
  it.each([
    ['Session: Ramp, 25 W/min', '# Session: Ramp, 25 W/min'],
    ['Description: First line\nsecond "quoted" line', '# Description: First line second "quoted" line'],
    ['Session: a\r\nb\u2028c\u2029d\u0085e', '# Session: a  b c d e'],
  ])('%j stays one unquoted line', (text, line) => {
    expect(headerLine(text)).toBe(line)
  })

  it('export times are RFC 3339 in UTC with +00:00 and a fraction only when there is one', () => {
    expect(rfc3339Utc(new Date(Date.UTC(2025, 2, 1, 15, 10, 0, 250)))).toBe('2025-03-01T15:10:00.250+00:00')
    expect(rfc3339Utc(new Date(Date.UTC(2026, 3, 15, 10)))).toBe('2026-04-15T10:00:00+00:00')
  })
})

// The back end's golden export pair: the JSON holds the data the CSV was made from.
function plain(value: JsonValue): unknown {
  if (value instanceof JsonFloat) return value.value
  if (Array.isArray(value)) return value.map(plain)
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]))
  return value
}

// The header texts of the golden CSV, whether written as quoted CSV fields or
// as plain lines, with line breaks inside a text turned into blanks.
function goldenHeaderTexts(csv: string): string[] {
  const texts: string[] = []
  let at = 0
  while (at < csv.length) {
    if (csv[at] === '"') {
      let text = ''
      at++
      for (;;) {
        if (csv[at] === '"' && csv[at + 1] === '"') (text += '"'), (at += 2)
        else if (csv[at] === '"') break
        else text += csv[at++]
      }
      at += 2 // closing quote and line feed
      texts.push(text)
    } else {
      const end = csv.indexOf('\n', at)
      texts.push(csv.slice(at, end))
      at = end + 1
    }
    if (texts[texts.length - 1] === '#') break
  }
  return texts.map((t) => t.replace(/[\r\n]/g, ' '))
}

describe('the back end\'s golden CSV export', () => {
  const golden = readFileSync(join(DATA, 'session_export.csv'), 'utf8')
  const doc = plain(parseJsonKeepingNumbers(readFileSync(join(DATA, 'session_export.json'), 'utf8'))) as {
    session: Session & { protocolConfig: unknown }
    person: { name: string; weightKg: number | null }
    readings: SessionReading[]
    exported_at: string
  }
  const session = { ...doc.session, protocolConfig: JSON.stringify(doc.session.protocolConfig) }
  const ours = sessionCsv(session, doc.person, doc.readings, doc.exported_at, '0.1.1-alpha.19')

  it('has the same rows after the lone "#", character for character', () => {
    const table = (csv: string) => csv.slice(csv.indexOf('\n#\n') + 3)
    expect(table(ours)).toBe(table(golden))
    expect(table(ours).split('\n')[0]).toBe(CSV_COLUMNS.join(','))
  })

  it('has the same header lines, each kept on one line', () => {
    const header = ours.slice(0, ours.indexOf('\n#\n') + 2).split('\n')
    expect(header).toEqual(goldenHeaderTexts(golden))
    for (const line of header) expect(line.startsWith('#')).toBe(true)
  })

  it('leaves out the person lines without a person and every absent optional line', () => {
    const bare: Session = {
      ...session, metabolicModel: null, description: null, protocol: null, durationSeconds: null, rpeData: null,
      spiroDeviceName: null, spiroDeviceType: null, spiroFirmware: null, spiroSerial: null, spiroBatteryPct: null,
      venturiSize: null, maskSize: null, hrDeviceName: null, powerDeviceName: null,
    }
    const lines = sessionCsv(bare, null, [], 'T', 'V').split('\n')
    expect(lines.map((l) => l.split(':')[0])).toEqual([
      '# Ventalora Export vV', '# Exported At', '# Session', '# Activity', '# Date', '# Breaths', '#', CSV_COLUMNS.join(','), '',
    ])
  })
})
