import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { buildEdf, digitalValue, edfNumber, headerToken, talNumber, type EdfInfo } from './edf'
import { EDF_CASES, emptyReading, expectationText } from '../testing/edfCases'

const INFO: EdfInfo = {
  startedAt: '2026-04-15T10:05:09+12:00',
  durationSeconds: null,
  name: 'x',
  deviceName: null,
  firmware: null,
  appVersion: null,
  weightKg: null,
  rpe: [],
}

function edf(info: Partial<EdfInfo>, readings = [emptyReading(0, { vo2MlMin: 1000 })], raw = []): Uint8Array {
  const result = buildEdf({ ...INFO, ...info }, readings, raw)
  if (!result.ok) throw new Error(result.error)
  return result.bytes
}

const ascii = (bytes: Uint8Array, from: number, width: number) => String.fromCharCode(...bytes.slice(from, from + width))
const headerField = (bytes: Uint8Array, from: number, width: number) => ascii(bytes, from, width).trimEnd()

describe('EDF numbers', () => {
  it.each([
    [0, '0'],
    [-32768, '-32768'],
    [9_999_999, '9999999'],
    [4650.124, '4650.124'],
    [12345.678, '12345.68'],
    [0.001, '0.001'],
    [-1234.5678, '-1234.57'],
    [12_345_678, '12345678'],
  ])('%d is written "%s"', (x, text) => {
    expect(edfNumber(x)).toBe(text)
  })

  it.each([123_456_789, -12_345_678, 1e21, Number.NaN, Number.POSITIVE_INFINITY])('%d does not fit', (x) => {
    expect(edfNumber(x)).toBeNull()
  })

  it.each([
    [12, '12'],
    [12.5, '12.5'],
    [0, '0'],
    [1.23456, '1.235'],
    [7.1, '7.1'],
  ])('onset %d reads +%s', (x, text) => {
    expect(talNumber(x)).toBe(text)
  })

  it.each([
    [0, 0, 1, -32768],
    [1, 0, 1, 32767],
    [0.5, 0, 1, 0],
    [2, 0, 1, 32767],
    [-1, 0, 1, -32768],
    // Halves round upward: (v − lo)/(hi − lo) × 65535 − 32768 = 0.5.
    [32768.5 / 65535, 0, 1, 1],
  ])('digital value of %d in [%d, %d] is %d', (v, lo, hi, d) => {
    expect(digitalValue(v, lo, hi)).toBe(d)
  })

  it.each([
    ['  Calibre Bio ', 'Calibre_Bio'],
    ['Flöw', 'Fl_w'],
    ['', 'X'],
    [null, 'X'],
  ])('header token of %s is %s', (text, token) => {
    expect(headerToken(text)).toBe(token)
  })
})

describe('the main header', () => {
  it('nine data signals and the annotations when the readings have nothing optional: a 2816-byte header', () => {
    const bytes = edf({})
    expect(headerField(bytes, 184, 8)).toBe('2816')
    expect(headerField(bytes, 252, 4)).toBe('10')
    expect(headerField(bytes, 192, 44)).toBe('EDF+C')
    expect(headerField(bytes, 244, 8)).toBe('1')
  })

  it.each([
    [75, 'X X X X Weight_75kg'],
    [72.5, 'X X X X Weight_72.5kg'],
    [null, 'X X X X'],
    [0, 'X X X X'],
  ])('weight %s gives the patient field "%s"', (weightKg, patient) => {
    expect(headerField(edf({ weightKg }), 8, 80)).toBe(patient)
  })

  it('start date, time and the recording field', () => {
    const bytes = edf({ deviceName: 'Calibre Bio', firmware: '1.2', appVersion: '0.1.1' })
    expect(headerField(bytes, 88, 80)).toBe('Startdate 15-APR-2026 X X Calibre_Bio_1.2 Ventalora_0.1.1')
    expect(headerField(bytes, 168, 8)).toBe('15.04.26')
    expect(headerField(bytes, 176, 8)).toBe('10.05.09')
    expect(headerField(edf({}), 88, 80)).toBe('Startdate 15-APR-2026 X X X Ventalora_X')
  })

  it('a start time stored without a zone is UTC (10:00 UTC is 22:00 in the tests\' zone)', () => {
    expect(headerField(edf({ startedAt: '2026-04-15 10:00:00' }), 176, 8)).toBe('22.00.00')
  })

  it('every header byte is printable ASCII, whatever the names hold', () => {
    const bytes = edf({ deviceName: 'Spïro\u0000\n😀', firmware: 'ß', appVersion: '1.0 β' })
    const header = bytes.slice(0, 2816)
    expect([...header].every((b) => b >= 0x20 && b <= 0x7e)).toBe(true)
    expect(headerField(bytes, 88, 80)).toBe('Startdate 15-APR-2026 X X Sp_ro_____ Ventalora_1.0__')
  })
})

describe('records and annotations', () => {
  const signalCount = (bytes: Uint8Array) => Number(headerField(bytes, 252, 4))
  const samplesPerRecord = (bytes: Uint8Array) => {
    const ns = signalCount(bytes)
    return Array.from({ length: ns }, (_, i) => Number(headerField(bytes, 256 + ns * 216 + i * 8, 8)))
  }
  const annotations = (bytes: Uint8Array, record: number) => {
    const spr = samplesPerRecord(bytes)
    const recordBytes = spr.reduce((n, s) => n + 2 * s, 0)
    const start = 256 * (signalCount(bytes) + 1) + record * recordBytes + recordBytes - 2 * spr[spr.length - 1]
    // The lists, ending with the last one's 0 byte; only zeros follow.
    return new TextDecoder().decode(bytes.slice(start, start + 2 * spr[spr.length - 1])).replace(/\0+$/, '') + '\0'
  }

  it('two breaths in one second share a record, which sets the annotation size of every record', () => {
    const bytes = edf({ durationSeconds: 3 }, [emptyReading(1, { vo2MlMin: 900, breathDurationS: 0.25 }), emptyReading(1, { vo2MlMin: 950, breathDurationS: 0 })])
    expect(annotations(bytes, 0)).toBe('+0\x14\x14\0+0.75\x150.25\x14Breath 1\x14\0')
    expect(annotations(bytes, 1)).toBe('+1\x14\x14\0+1\x14Breath 2\x14\0')
    expect(samplesPerRecord(bytes).at(-1)).toBe(Math.ceil('+0\x14\x14\0+0.75\x150.25\x14Breath 1\x14\0'.length / 2))
    expect(bytes.length).toBe(256 * 11 + 3 * (9 * 2 + 2 * samplesPerRecord(bytes).at(-1)!))
  })

  it('ratings: a stage name in brackets, a time before the start written as 0, control characters as blanks', () => {
    const rpe = [{ second: -3, value: 4, stageName: 'Base' }, { second: 1, value: 6 }, { second: 2, value: 7, stageName: 'a\u0014b' }]
    const bytes = edf({ durationSeconds: 3, rpe }, [])
    expect(annotations(bytes, 0)).toBe('+0\x14\x14\0+0\x14RPE 4 (Base)\x14\0')
    expect(annotations(bytes, 1)).toBe('+1\x14\x14\0+1\x14RPE 6\x14\0')
    expect(annotations(bytes, 2)).toBe('+2\x14\x14\0+2\x14RPE 7 (a b)\x14\0')
  })

  it('a pause of more than 20 s reads 0 from second 21 after the earlier breath', () => {
    const bytes = edf({}, [emptyReading(0, { vo2MlMin: 1000 }), emptyReading(30, { vo2MlMin: 1000 })])
    const recordBytes = samplesPerRecord(bytes).reduce((n, s) => n + 2 * s, 0)
    const vo2At = (k: number) => new DataView(bytes.buffer).getInt16(256 * 11 + k * recordBytes, true)
    expect([0, 20, 21, 29, 30].map(vo2At)).toEqual([32767, 32767, -32768, -32768, 32767])
  })

  it('values that are not finite are written as 0, and a signal of them alone gets the range 0 … 1', () => {
    const bytes = edf({}, [emptyReading(0, { vo2MlMin: 1000, veStpd: Number.POSITIVE_INFINITY, heartRateBpm: Number.NaN, powerWatts: 150 })])
    const ns = signalCount(bytes)
    const labels = Array.from({ length: ns }, (_, i) => headerField(bytes, 256 + i * 16, 16))
    expect(labels).toEqual(['VO2', 'VCO2', 'RER', 'VE', 'VT', 'RR', 'FeO2', 'FeCO2', 'EE', 'Power', 'EDF Annotations'])
    const ve = labels.indexOf('VE')
    expect([headerField(bytes, 256 + ns * 104 + ve * 8, 8), headerField(bytes, 256 + ns * 112 + ve * 8, 8)]).toEqual(['0', '1'])
    expect(new DataView(bytes.buffer).getInt16(256 * (ns + 1) + ve * 2, true)).toBe(-32768)
    expect(new TextDecoder().decode(bytes)).not.toMatch(/NaN|Infinity/)
  })

  it('a 40-hour session: one record a second, the late ones with their breaths, ratings and time keeping', () => {
    const seconds = 40 * 3600
    // A breath every 3 s from second 0; the last at 143997 s.
    const readings = Array.from({ length: seconds / 3 }, (_, i) => emptyReading(3 * i, { vo2MlMin: 1000 + (i % 7), heartRateBpm: 120 }))
    const bytes = edf({ durationSeconds: seconds, rpe: [{ second: seconds - 1, value: 9, stageName: 'Last' }] }, readings)
    expect(Number(headerField(bytes, 236, 8))).toBe(144000)
    expect(annotations(bytes, 3)).toBe('+3\x14\x14\0+3\x14Breath 2\x14\0')
    expect(annotations(bytes, 143997)).toBe('+143997\x14\x14\0+143997\x14Breath 48000\x14\0')
    expect(annotations(bytes, 143998)).toBe('+143998\x14\x14\0')
    expect(annotations(bytes, 143999)).toBe('+143999\x14\x14\0+143999\x14RPE 9 (Last)\x14\0')
    // Ten data signals and the annotations; 32 annotation bytes in the fullest record.
    expect(samplesPerRecord(bytes)).toEqual([...Array(10).fill(1), 16])
    expect(bytes.length).toBe(256 * 12 + 144000 * (10 * 2 + 32))
  }, 60_000)

  it.each([
    ['a bound that needs more than 8 characters', { durationSeconds: 2 }, [emptyReading(0, { vo2MlMin: 123_456_789 })], '123456789 does not fit an EDF number field'],
    ['a start time that is no time', { startedAt: 'yesterday' }, [], 'The session\'s start time "yesterday" is not a time'],
    ['a duration of years', { durationSeconds: 1e9 }, [], '1000000000 seconds are too long for an EDF export'],
  ])('%s fails the export', (_what, info, readings, error) => {
    expect(buildEdf({ ...INFO, ...info }, readings, [])).toEqual({ ok: false, error })
  })
})

describe('files for the EDF+ reader', () => {
  // The reader's check (tests/edf) runs this with EDF_OUT_DIR set and opens
  // the files; without it they go to a temporary folder.
  const dir = process.env.EDF_OUT_DIR ?? mkdtempSync(join(tmpdir(), 'ventalora-edf-'))
  mkdirSync(dir, { recursive: true })

  it.each(EDF_CASES.map((c) => [c.name, c] as const))('%s', (name, c) => {
    const result = buildEdf(c.info, c.readings, c.raw)
    if (!result.ok) throw new Error(result.error)
    const path = join(dir, `${name}.edf`)
    writeFileSync(path, result.bytes)
    writeFileSync(join(dir, `${name}.expect`), expectationText(c, path))
    expect(result.bytes.length).toBeGreaterThan(256 * (c.expect.signals.length + 2))
  })
})
