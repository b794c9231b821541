import { afterEach, describe, expect, it } from 'vitest'
import { formatDateTime, formatDecimalText, formatNumber, formatTime, formatValue } from './format'
import { i18n } from './locale'

function inLocale(locale: 'en' | 'de') {
  i18n.global.locale.value = locale
}

afterEach(() => inLocale('en'))

describe('number formatting', () => {
  it.each([
    ['de', 1234.5, 1, '1234,5'],
    ['en', 1234.5, 1, '1234.5'],
    ['de', 1234567.891, 2, '1234567,89'],
    ['en', 2, 2, '2.00'],
    ['de', 0.125, 0, '0'],
    ['en', -3.75, 1, '-3.8'],
  ] as const)('%s: %d with %i digits is %s (no grouping, exact digits)', (locale, value, digits, text) => {
    inLocale(locale)
    expect(formatNumber(value, digits)).toBe(text)
  })

  it('has no fraction digits by default', () => {
    expect(formatNumber(171.6)).toBe('172')
  })

  it('follows a language switch', () => {
    expect(formatNumber(6.5, 1)).toBe('6.5')
    inLocale('de')
    expect(formatNumber(6.5, 1)).toBe('6,5')
  })

  it.each([null, undefined, NaN, Infinity, -Infinity])('formatValue of %s is "--"', (value) => {
    expect(formatValue(value, 1)).toBe('--')
  })

  it('formatValue of a number formats it', () => {
    inLocale('de')
    expect(formatValue(0, 2)).toBe('0,00')
  })

  it.each([
    ['6.5', '6,5'],
    ['3', '3'],
    ['0.750', '0,750'],
    [' 12.25 ', '12,25'],
    ['-0.5', '-0,5'],
    ['abc', 'abc'],
    ['', ''],
    ['1.2.3', '1.2.3'],
    ['6 km/h', '6 km/h'],
  ])('formatDecimalText("%s") in German is "%s"', (text, shown) => {
    inLocale('de')
    expect(formatDecimalText(text)).toBe(shown)
  })
})

describe('date formatting', () => {
  it('reads a database time as UTC and writes locale date and two-digit time', () => {
    const utc = new Date(Date.UTC(2026, 3, 15, 9, 5, 0))
    const expected = `${utc.toLocaleDateString('de')} ${utc.toLocaleTimeString('de', { hour: '2-digit', minute: '2-digit' })}`
    inLocale('de')
    expect(formatDateTime('2026-04-15 09:05:00')).toBe(expected)
    expect(formatDateTime('2026-04-15T09:05:00+00:00')).toBe(expected)
  })

  it('gives back a text that is no date', () => {
    expect(formatDateTime('not a date')).toBe('not a date')
    expect(formatTime('never')).toBe('never')
  })

  it('writes the time in the current language', () => {
    const moment = new Date(2026, 0, 2, 15, 4, 5)
    inLocale('de')
    expect(formatTime(moment)).toBe(moment.toLocaleTimeString('de'))
  })
})
