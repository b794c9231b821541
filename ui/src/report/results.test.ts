import { describe, expect, it } from 'vitest'
import { parseStoredTime } from '../ground/storedTime'
import { demoStoredReadings } from '../sessions/demo/demoExport'
import type { SessionReading } from '../backend/sessionRecords'
import { breath } from '../testing/breaths'
import { clockText, computeResults, nameSlug, readingAsHistoryPoint, reportFileName, thirtySecondTable } from './results'

const EMPTY = Object.fromEntries(Object.keys(demoStoredReadings()[0]).map((k) => [k, null])) as unknown as SessionReading
const reading = (second: number, values: Partial<SessionReading> = {}): SessionReading => ({ ...EMPTY, second, ...values })

describe('headline results', () => {
  it('with no readings every value is missing', () => {
    expect(Object.values(computeResults([], 'vo2max_ramp', 75)).every((v) => v === null)).toBe(true)
  })

  it.each([
    ['5 readings: the mean of all five', [1000, 2000, 3000, 2000, 2000], 2000],
    ['one peak breath among 8 lifts the mean only by an eighth', [2000, 2000, 2000, 6000, 2000, 2000, 2000, 2000, 2000, 2000], 2500],
    ['the best window of eight', [1000, 1000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 1000], 3000],
    ['missing VO2 counts as 0', [null, 1600, 1600, 1600], 1200],
  ])('%s', (_what, vo2s, vo2max) => {
    const results = computeResults(vo2s.map((v, i) => reading(i * 3, { vo2MlMin: v })), null, 80)
    expect(results.vo2maxMl).toBe(vo2max)
    expect(results.vo2maxMlKg).toBeCloseTo(vo2max / 80, 9)
  })

  it('peaks, and no per-kg value without a weight', () => {
    const results = computeResults([reading(0, { vo2MlMin: 3000, powerWatts: 250, heartRateBpm: 170 }), reading(3, { powerWatts: 300, heartRateBpm: Number.NaN })], null, null)
    expect([results.peakPower, results.peakHr, results.vo2maxMlKg]).toEqual([300, 170, null])
  })

  it('an rmr session: resting values from 300 s on, without power', () => {
    const readings = [
      reading(100, { caloriesPerMin: 9, vo2MlMin: 900, vco2MlMin: 900, fatPct: 0 }),
      reading(300, { caloriesPerMin: 1, vo2MlMin: 250, vco2MlMin: 200, fatPct: 60 }),
      reading(400, { caloriesPerMin: 1.5, vo2MlMin: 350, vco2MlMin: 280, fatPct: 40, powerWatts: 0 }),
      reading(500, { caloriesPerMin: 5, vo2MlMin: 1000, vco2MlMin: 1000, powerWatts: 50 }),
    ]
    const results = computeResults(readings, 'rmr', 70)
    expect(results.avgRmrKcal).toBeCloseTo(1.25 * 1440, 9)
    expect(results.avgRmrRer).toBeCloseTo(480 / 600, 12)
    expect(results.avgRmrFatPct).toBe(50)
    // Shorter than 300 s: no resting values.
    expect(computeResults(readings.slice(0, 1), 'rmr', 70).avgRmrKcal).toBeNull()
  })
})

describe('the 30-second table', () => {
  it('means per window, stamped with its middle; HR and power only over breaths that have them', () => {
    const rows = thirtySecondTable([
      breath(-2, { vo2: 9999 }),
      breath(0, { vo2: 2000, vco2: 1600, hr: 120, power: null }),
      breath(20, { vo2: 3000, vco2: 2400, hr: null, power: null }),
      breath(70, { vo2: 2000, vco2: 2100, hr: 150, power: 200 }),
    ])
    expect(rows.map((r) => r.second)).toEqual([15, 75])
    expect(rows[0]).toMatchObject({ vo2: 2500, vco2: 2000, rer: 0.8, hr: 120, power: null })
    expect(rows[0].fat).toBeCloseTo(1.67 * 0.5, 12)
    expect(rows[1]).toMatchObject({ hr: 150, power: 200, fat: 0 })
  })

  it('keeps the last breath when its second is a multiple of 30', () => {
    const rows = thirtySecondTable([breath(10), breath(40), breath(60, { vo2: 3000 })])
    expect(rows.map((r) => r.second)).toEqual([15, 45, 75])
    expect(rows[2].vo2).toBe(3000)
  })

  it('no breaths at or after second 0: no rows, and a VO2 of 0 gives RER 0, never NaN', () => {
    expect(thirtySecondTable([breath(-5)])).toEqual([])
    expect(thirtySecondTable([breath(5, { vo2: 0, vco2: 0 })])[0].rer).toBe(0)
  })
})

describe('file names and texts', () => {
  it.each([
    ['Ramp Test #2 (Bike)', '2026-04-15T10:00:00Z', '2026-04-15-ramp-test-2-bike.csv'],
    ['  Ünïcode—Run  ', '2026-04-15 23:30:00', '2026-04-15-n-code-run.csv'],
    ['Late', '2026-04-15T23:30:00-05:00', '2026-04-16-late.csv'],
  ])('%s started %s: %s', (name, startedAt, fileName) => {
    expect(reportFileName({ name, startedAt }, '7', 'csv', parseStoredTime(startedAt))).toBe(fileName)
  })

  it('without a session or a start time the id names the file', () => {
    expect(reportFileName(null, '7', 'edf', null)).toBe('ventalora-session-7.edf')
    expect(nameSlug('---')).toBe('')
  })

  it.each([
    [0, '0:00'],
    [59.9, '0:59'],
    [61, '1:01'],
    [3725, '62:05'],
  ])('%d s reads %s', (s, text) => {
    expect(clockText(s)).toBe(text)
  })

  it('a stored reading as a breath of the live view', () => {
    const point = readingAsHistoryPoint(reading(12, { vo2MlMin: 2000, choPct: 60, veStpd: 40, vo2MlMinRaw: 2100, endTidalCo2Pct: 5.1, oxygenPct: 16.2, heartRateBpm: null }))
    expect(point).toMatchObject({ second: 12, vo2: 2000, vco2: 0, carbPct: 60, minuteVentilation: 40, vo2Raw: 2100, etCo2Pct: 5.1, feO2Pct: 16.2, hr: null, power: null })
  })
})
