import { describe, expect, it } from 'vitest'
import { parseStoredTime } from './storedTime'

describe('the test run itself', () => {
  it('runs in a zone far from UTC, so reading a stored time in the local zone would show', () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('Pacific/Auckland')
    expect(new Date(Date.UTC(2026, 11, 17, 7, 52, 11)).getHours()).not.toBe(7)
  })
})

describe('reading stored times', () => {
  it.each([
    ['SQLite datetime(now), no zone', '2026-12-17 07:52:11', Date.UTC(2026, 11, 17, 7, 52, 11)],
    ['the same with a T', '2026-12-17T07:52:11', Date.UTC(2026, 11, 17, 7, 52, 11)],
    ['no seconds', '2026-12-17 07:52', Date.UTC(2026, 11, 17, 7, 52)],
    ['RFC 3339 with +00:00 and nanoseconds', '2025-03-01T14:25:41.512345600+00:00', Date.UTC(2025, 2, 1, 14, 25, 41, 512)],
    ['Z', '2026-04-15T10:00:00Z', Date.UTC(2026, 3, 15, 10)],
    ['an offset east of UTC', '2026-04-15T12:30:00+02:30', Date.UTC(2026, 3, 15, 10)],
    ['an offset west of UTC', '2026-04-15T05:00:00-05:00', Date.UTC(2026, 3, 15, 10)],
    ['one fraction digit', '2026-04-15 10:00:00.5', Date.UTC(2026, 3, 15, 10, 0, 0, 500)],
    ['a leap day', '2024-02-29 00:00:00', Date.UTC(2024, 1, 29)],
  ])('%s: %s', (_what, text, utc) => {
    expect(parseStoredTime(text)?.getTime()).toBe(utc)
  })

  it.each([
    '', 'not a time', '2026-13-01 00:00:00', '2026-02-30 00:00:00', '2025-02-29 10:00:00',
    '2026-04-15 24:00:00', '2026-04-15 10:60:00', '2026-04-15 10:00:61', '2026-04-15', '15.04.2026 10:00',
    '2026-04-15 10:00:00 UTC', '2026-04-15T10:00:00+25:00', 'April 15, 2026 10:00',
  ])('"%s" is no stored time', (text) => {
    expect(parseStoredTime(text)).toBeNull()
  })
})
