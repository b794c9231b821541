// Numbers and dates in the current interface language.
import { currentLocale } from './locale'
import { parseStoredTime } from './storedTime'

const numberFormats = new Map<string, Intl.NumberFormat>()

function numberFormat(locale: string, digits: number): Intl.NumberFormat {
  const key = `${locale}/${digits}`
  let format = numberFormats.get(key)
  if (!format) {
    format = new Intl.NumberFormat(locale, {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
      useGrouping: false,
    })
    numberFormats.set(key, format)
  }
  return format
}

/** The value with exactly `digits` fraction digits and no digit grouping. */
export function formatNumber(value: number, digits = 0): string {
  return numberFormat(currentLocale(), digits).format(value)
}

/** "--" for a missing or non-finite value, else `formatNumber`. */
export function formatValue(value: number | null | undefined, digits = 0): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '--'
  return formatNumber(value, digits)
}

/** A number written as text (such as "6.5"), re-written for the current
 *  language with as many fraction digits as the text has. Anything that is
 *  not a finite number comes back unchanged. */
export function formatDecimalText(text: string): string {
  const match = /^\s*([+-]?\d*(?:\.(\d+))?)\s*$/.exec(text)
  if (!match || !/\d/.test(match[1])) return text
  return formatNumber(Number(match[1]), match[2]?.length ?? 0)
}

// Stored times (texts) through the one reader of stored times, which takes a
// time without a zone as UTC.
function toDate(value: Date | string | number): Date {
  if (typeof value === 'string') return parseStoredTime(value) ?? new Date(Number.NaN)
  return new Date(value)
}

/** Locale date, a blank and the locale time with two-digit hour and minute
 *  (and seconds when asked); the text itself when it is no date. */
export function formatDateTime(value: Date | string | number, { seconds = false } = {}): string {
  const date = toDate(value)
  if (Number.isNaN(date.getTime())) return String(value)
  const locale = currentLocale()
  const day = date.toLocaleDateString(locale)
  const time = date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', ...(seconds ? { second: '2-digit' } : {}) })
  return `${day} ${time}`
}

/** The locale time text of a moment (hours, minutes and seconds). */
export function formatTime(value: Date | string | number = new Date()): string {
  const date = toDate(value)
  if (Number.isNaN(date.getTime())) return String(value)
  return date.toLocaleTimeString(currentLocale())
}
