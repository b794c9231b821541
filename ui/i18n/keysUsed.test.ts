import { readdirSync, readFileSync } from 'node:fs'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'
import { de } from './de'
import { en } from './en'

const messages = { en, de }

const SRC = join(import.meta.dirname, '..', 'src')

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) return sourceFiles(path)
    return /\.(vue|ts)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : []
  })
}

// t('a.b'), $t("a.b"), i18n.global.t(`a.b`) and <i18n-t keypath="a.b">, with a literal key.
const CALL = /(?:\$t|\bt|\btc|\bte)\(\s*(['"`])([\w.]+)\1/g
const KEYPATH = /keypath=(['"])([\w.]+)\1/g

function usedKeys(): { key: string; file: string }[] {
  return sourceFiles(SRC).flatMap((file) => {
    const text = readFileSync(file, 'utf8')
    return [...text.matchAll(CALL), ...text.matchAll(KEYPATH)].map((m) => ({ key: m[2], file: relative(SRC, file) }))
  })
}

function has(tree: unknown, key: string): boolean {
  let node = tree
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null || !(part in node)) return false
    node = (node as Record<string, unknown>)[part]
  }
  return typeof node === 'string'
}

describe('message keys used in the code', () => {
  const used = usedKeys()

  it('finds the keys of the shell', () => {
    expect(used.map((u) => u.key)).toEqual(expect.arrayContaining(['nav.dashboard', 'license.get_started', 'layout.update_available']))
  })

  it.each(['en', 'de'] as const)('all exist in the %s table', (locale) => {
    const missing = used.filter((u) => !has(messages[locale], u.key)).map((u) => `${u.key} (${u.file})`)
    expect(missing).toEqual([])
  })
})
