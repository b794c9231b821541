// The interface language: English or German, kept under "ventalora:locale".
// English comes with the interface; the German messages are loaded the first
// time German is chosen, or before the first screen when the stored choice
// (or the browser) asks for German.
import { createI18n } from 'vue-i18n'
import { en, FALLBACK_LOCALE, isLocale, loadMessages, type Locale } from '../../i18n'
import { logger } from './logger'
import { compileMessage } from './messageFormat'
import { readSetting, writeSetting } from './storage'

export const LOCALE_KEY = 'ventalora:locale'

/** The stored language when it is supported, else the browser's, else English. */
export function initialLocale(stored: string | null, browserLanguage: string | undefined): Locale {
  if (isLocale(stored)) return stored
  const browser = (browserLanguage ?? '').slice(0, 2).toLowerCase()
  return isLocale(browser) ? browser : FALLBACK_LOCALE
}

export const i18n = createI18n({
  legacy: false,
  locale: FALLBACK_LOCALE,
  fallbackLocale: FALLBACK_LOCALE,
  messages: { [FALLBACK_LOCALE]: en },
  messageCompiler: compileMessage,
})

export function currentLocale(): Locale {
  return i18n.global.locale.value as Locale
}

/** Puts the messages of a language in place; each table is loaded once. */
export async function loadLocaleMessages(locale: Locale, load = loadMessages): Promise<void> {
  if (i18n.global.availableLocales.includes(locale)) return
  i18n.global.setLocaleMessage(locale, await load(locale))
}

function show(locale: Locale): void {
  i18n.global.locale.value = locale
  document.documentElement.lang = locale
}

/** The language of the start: the stored or browser language, its messages
 *  loaded first, so the first screen is in it; English when they cannot be
 *  loaded. */
export async function startLocale(load = loadMessages): Promise<void> {
  const locale = initialLocale(readSetting(LOCALE_KEY), typeof navigator === 'undefined' ? undefined : navigator.language)
  try {
    await loadLocaleMessages(locale, load)
  } catch (err) {
    logger.error(`[locale] The ${locale} messages could not be loaded:`, err)
    show(FALLBACK_LOCALE)
    return
  }
  show(locale)
}

/** Switches the language once its messages are in place, remembers it and
 *  marks the document with it. */
export async function setLocale(locale: Locale): Promise<void> {
  if (!isLocale(locale)) return
  await loadLocaleMessages(locale)
  show(locale)
  writeSetting(LOCALE_KEY, locale)
}
