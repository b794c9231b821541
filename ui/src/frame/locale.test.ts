import { afterEach, describe, expect, it } from 'vitest'
import { currentLocale, i18n, initialLocale, LOCALE_KEY, setLocale } from './locale'

afterEach(() => {
  i18n.global.locale.value = 'en'
  localStorage.clear()
})

describe('language', () => {
  it.each([
    ['fr', 'de-DE', 'de'],
    ['fr', 'en-US', 'en'],
    ['de', 'en-US', 'de'],
    ['en', 'de-AT', 'en'],
    [null, 'DE', 'de'],
    [null, 'fr-FR', 'en'],
    [null, undefined, 'en'],
    ['', 'de', 'de'],
    ['"de"', 'it', 'en'],
  ] as const)('stored %s with browser %s starts in %s', (stored, browser, locale) => {
    expect(initialLocale(stored, browser)).toBe(locale)
  })

  it('setLocale switches the messages, stores the choice and marks the document', () => {
    setLocale('de')
    expect(currentLocale()).toBe('de')
    expect(i18n.global.t('nav.sessions')).toBe('Sitzungen')
    expect(localStorage.getItem(LOCALE_KEY)).toBe('de')
    expect(document.documentElement.lang).toBe('de')
  })

  it('an unsupported language is ignored', () => {
    setLocale('de')
    setLocale('fr' as never)
    expect(currentLocale()).toBe('de')
    expect(localStorage.getItem(LOCALE_KEY)).toBe('de')
  })
})
