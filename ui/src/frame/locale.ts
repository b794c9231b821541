// The interface language: English or German, kept under "ventalora:locale".
import { createI18n } from 'vue-i18n'
import { FALLBACK_LOCALE, isLocale, messages, type Locale } from '../../i18n'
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
  locale: initialLocale(readSetting(LOCALE_KEY), typeof navigator === 'undefined' ? undefined : navigator.language),
  fallbackLocale: FALLBACK_LOCALE,
  messages,
})

export function currentLocale(): Locale {
  return i18n.global.locale.value as Locale
}

/** Switches the language, remembers it and marks the document with it. */
export function setLocale(locale: Locale): void {
  if (!isLocale(locale)) return
  i18n.global.locale.value = locale
  writeSetting(LOCALE_KEY, locale)
  document.documentElement.lang = locale
}
