import { describe, expect, it, vi } from 'vitest'
import { baseCompile } from '@intlify/message-compiler'
import { createI18n } from 'vue-i18n'
import { compileMessage } from '../src/ground/messageFormat'
import { de as german } from './de'
import { en as english } from './en'

const messages = { en: english, de: german }

type Tree = { [key: string]: string | Tree }

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (typeof value === 'string') out.set(path, value)
    else for (const [k, v] of flatten(value, path)) out.set(k, v)
  }
  return out
}

const en = flatten(messages.en as unknown as Tree)
const de = flatten(messages.de as unknown as Tree)

// Namespaces in table order with the number of keys each holds.
const NAMESPACES: [string, number][] = [
  ['stage_cue', 7], ['nav', 4], ['common', 10], ['vo2master', 74], ['settings', 13],
  ['dashboard', 14], ['recording', 25], ['rpe', 9], ['metrics', 118], ['chart', 8], ['devices', 62], ['runner', 37],
  ['sessions', 26], ['session_detail', 64], ['session_saved', 11], ['thresholds', 15], ['zones', 28], ['wasserman', 28],
  ['protocols', 56], ['start_dialog', 40], ['calibration', 27],
  ['credits', 7], ['metabolic_mode', 3], ['app', 3], ['layout', 1], ['persons', 61], ['setup', 12], ['about', 25], ['license', 5],
]

function i18nFor(locale: 'en' | 'de') {
  return createI18n({ legacy: false, locale, fallbackLocale: 'en', messages, missingWarn: false, fallbackWarn: false, messageCompiler: compileMessage }).global
}

describe('message tables', () => {
  it('both languages hold exactly the same 793 keys', () => {
    expect(en.size).toBe(793)
    expect([...de.keys()].sort()).toEqual([...en.keys()].sort())
  })

  it.each(['en', 'de'] as const)('%s has the 29 namespaces in order with their key counts', (locale) => {
    const table = messages[locale] as unknown as Tree
    expect(Object.keys(table)).toEqual(NAMESPACES.map(([ns]) => ns))
    const flat = locale === 'en' ? en : de
    for (const [ns, count] of NAMESPACES) {
      expect([...flat.keys()].filter((k) => k.startsWith(`${ns}.`)), ns).toHaveLength(count)
    }
  })

  it('no text is empty and both languages use the same placeholders', () => {
    const placeholders = (text: string) => [...new Set(text.match(/\{\w+\}/g) ?? [])].sort()
    for (const [key, text] of en) {
      expect(text.trim(), key).not.toBe('')
      expect(de.get(key)!.trim(), key).not.toBe('')
      expect(placeholders(de.get(key)!), key).toEqual(placeholders(text))
      expect(de.get(key)!.split(' | ').length, key).toBe(text.split(' | ').length)
    }
  })

  it.each(['en', 'de'] as const)('every %s message compiles and fills its placeholders', (locale) => {
    const { t } = i18nFor(locale)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    try {
      for (const [key, text] of locale === 'en' ? en : de) {
        const params = Object.fromEntries((text.match(/\{(\w+)\}/g) ?? []).map((p) => [p.slice(1, -1), 'X']))
        const shown = text.includes(' | ') ? t(key, params, 2) : t(key, params)
        expect(shown, key).not.toMatch(/\{\w+\}/)
        expect(shown, key).not.toBe(key)
      }
      expect(warn).not.toHaveBeenCalled()
      expect(error).not.toHaveBeenCalled()
    } finally {
      warn.mockRestore()
      error.mockRestore()
    }
  })

  // The library's own reading: each text compiled to its syntax tree by the
  // library's compiler and evaluated by the library.
  function libraryFor(locale: 'en' | 'de') {
    const tree = (table: Map<string, string>) => {
      const out: Tree = {}
      for (const [key, text] of table) {
        const path = key.split('.')
        let node = out
        for (const part of path.slice(0, -1)) node = (node[part] ??= {}) as Tree
        node[path[path.length - 1]] = baseCompile(text, { jit: true, location: false }).ast as unknown as string
      }
      return out
    }
    return createI18n({ legacy: false, locale, fallbackLocale: 'en', messages: { en: tree(en), de: tree(de) } }).global
  }

  it.each(['en', 'de'] as const)("%s texts read the same through our compiler as through the library's", (locale) => {
    const ours = i18nFor(locale).t
    const library = libraryFor(locale).t
    for (const [key, text] of locale === 'en' ? en : de) {
      // A fresh object for every call: the library writes the count into it.
      const params = () => Object.fromEntries((text.match(/\{(\w+)\}/g) ?? []).map((p) => [p.slice(1, -1), `<${p}>`]))
      if (text.includes('|')) {
        for (const count of [0, 1, 2]) expect(ours(key, params(), count), key).toBe(library(key, params(), count))
      } else {
        expect(ours(key, params()), key).toBe(library(key, params()))
      }
    }
  })

  it.each([
    ['runner.stage_name.stage_watts', 'Stufe {n} – {value} W'],
    ['runner.stage_name.stage_speed', 'Stufe {n} – {value} {unit}'],
    ['session_detail.breaths', '{n} Atemzug | {n} Atemzüge'],
    ['runner.then', 'danach {value} {unit}'],
    ['runner.stage_of', 'Stufe {n}/{total}'],
    ['dashboard.stale_data', 'Seit {s} s keine Atemdaten – Maske und Verbindung prüfen'],
    ['layout.update_available', 'v{version} verfügbar'],
    ['metabolic_mode.calibre', 'Calibre Bio · Haldane, trocken'],
    ['metabolic_mode.kvx1', 'Ventalora KVX-1 · Haldane, trocken'],
    ['metabolic_mode.device_trusted', 'VO₂ wie vom Gerät berechnet'],
    ['rpe.title', 'Wie anstrengend war das?'],
    ['recording.start_recording', 'Aufnahme starten'],
  ])('German %s reads "%s"', (key, text) => {
    expect(de.get(key)).toBe(text)
  })

  it.each([
    ['nav.dashboard', 'Dashboard'], ['nav.sessions', 'Sessions'], ['nav.protocols', 'Protocols'], ['nav.settings', 'Settings'],
    ['common.cancel', 'Cancel'], ['common.close', 'Close'], ['common.save', 'Save'], ['common.delete', 'Delete'],
    ['common.ok', 'OK'], ['common.back', 'Back'], ['common.yes', 'Yes'], ['common.no', 'No'], ['common.done', 'Done'],
    ['common.loading', 'Loading…'], ['layout.update_available', 'v{version} available'],
    ['runner.stage_name.stage_watts', 'Stage {n} — {value} W'], ['session_detail.breaths', '{n} breath | {n} breaths'],
  ])('English %s reads "%s"', (key, text) => {
    expect(en.get(key)).toBe(text)
  })

  it.each([
    ['en', 1, '1 breath'], ['en', 0, '0 breaths'], ['en', 2, '2 breaths'],
    ['de', 1, '1 Atemzug'], ['de', 0, '0 Atemzüge'], ['de', 2, '2 Atemzüge'],
  ] as const)('%s counted text with %i reads "%s"', (locale, n, shown) => {
    expect(i18nFor(locale).t('session_detail.breaths', n)).toBe(shown)
  })

  it('a key missing in German falls back to English, one missing in both shows the key', () => {
    const { t } = createI18n({
      legacy: false,
      locale: 'de',
      fallbackLocale: 'en',
      messages: { en: { only: { english: 'English only' } }, de: {} },
      messageCompiler: compileMessage,
      missingWarn: false,
      fallbackWarn: false,
    }).global
    expect(t('only.english')).toBe('English only')
    expect(t('nowhere.at_all')).toBe('nowhere.at_all')
  })

  it('numbered keys such as the device error codes resolve', () => {
    expect(i18nFor('en').t('vo2master.errors.14')).toBe('Failed to communicate with CO2 sensor. Send unit in for service.')
    expect(i18nFor('de').t('vo2master.errors.61')).toBe('Akku schwach.')
  })
})
