// The English and German message tables. Each language is assembled from the
// same five groups in the same order; both hold exactly the same keys.
import enShell from './en/shell.json'
import enLive from './en/live.json'
import enReport from './en/report.json'
import enProtocols from './en/protocols.json'
import enPersonsAbout from './en/persons-about.json'
import deShell from './de/shell.json'
import deLive from './de/live.json'
import deReport from './de/report.json'
import deProtocols from './de/protocols.json'
import dePersonsAbout from './de/persons-about.json'

export const SUPPORTED_LOCALES = ['en', 'de'] as const
export type Locale = (typeof SUPPORTED_LOCALES)[number]
export const FALLBACK_LOCALE: Locale = 'en'

export const en = { ...enShell, ...enLive, ...enReport, ...enProtocols, ...enPersonsAbout }
export type MessageTable = typeof en

export const de: MessageTable = { ...deShell, ...deLive, ...deReport, ...deProtocols, ...dePersonsAbout }

export const messages: Record<Locale, MessageTable> = { en, de }

export function isLocale(value: unknown): value is Locale {
  return typeof value === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(value)
}
