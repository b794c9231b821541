import { afterEach, describe, expect, it, vi } from 'vitest'
import { currentLocale, i18n, initialLocale, LOCALE_KEY, setLocale, startLocale } from './locale'

afterEach(() => {
  i18n.global.locale.value = 'en'
  localStorage.clear()
  vi.restoreAllMocks()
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

  it('a German table that cannot be loaded leaves the start in English', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(LOCALE_KEY, 'de')
    await startLocale(() => Promise.reject(new Error('missing file')))
    expect(currentLocale()).toBe('en')
    expect(document.documentElement.lang).toBe('en')
    expect(i18n.global.t('nav.sessions')).toBe('Sessions')
  })

  // German is its own file, loaded when it is first needed: a start with the
  // stored choice shows German at once (the table is in place before the
  // language switches), as a switch does.
  it('German is loaded only when needed, and a start with it stored is German at once', async () => {
    expect(i18n.global.availableLocales).toEqual(['en'])
    localStorage.setItem(LOCALE_KEY, 'de')
    const started = startLocale()
    expect(currentLocale()).toBe('en')
    await started
    expect(currentLocale()).toBe('de')
    expect(i18n.global.t('nav.sessions')).toBe('Sitzungen')
    expect(document.documentElement.lang).toBe('de')
  })

  it('a start without a stored choice follows the browser, else English', async () => {
    localStorage.clear()
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('fr-FR')
    await startLocale()
    expect(currentLocale()).toBe('en')
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-CH')
    await startLocale()
    expect(currentLocale()).toBe('de')
  })

  it('setLocale switches the messages, stores the choice and marks the document', async () => {
    await setLocale('de')
    expect(currentLocale()).toBe('de')
    expect(i18n.global.t('nav.sessions')).toBe('Sitzungen')
    expect(localStorage.getItem(LOCALE_KEY)).toBe('de')
    expect(document.documentElement.lang).toBe('de')
  })

  it('an unsupported language is ignored', async () => {
    await setLocale('de')
    await setLocale('fr' as never)
    expect(currentLocale()).toBe('de')
    expect(localStorage.getItem(LOCALE_KEY)).toBe('de')
  })
})
