// The English and German message tables (i18n/en.ts, i18n/de.ts). English,
// the fallback, comes with the interface; German is loaded the first time it
// is needed, as a file of its own.
import { en } from './en'

export const SUPPORTED_LOCALES = ['en', 'de'] as const
export type Locale = (typeof SUPPORTED_LOCALES)[number]
export const FALLBACK_LOCALE: Locale = 'en'

export { en }
export type MessageTable = typeof en

/** The table of a language; German is fetched on the first call. */
export function loadMessages(locale: Locale): Promise<MessageTable> {
  return locale === 'de' ? import('./de').then((m) => m.de) : Promise.resolve(en)
}

export function isLocale(value: unknown): value is Locale {
  return typeof value === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(value)
}
