// The folders of the interface import one another one way only: read from
// the program's own modules (tests and test helpers may import any folder),
// the graph of folders has no cycle, so no two folders import each other.
// And components reach the back end through their area's stores and
// wrappers, never through the door itself.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { describe, expect, it } from 'vitest'

const SRC = import.meta.dirname

function programModules(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) return entry.name === 'testing' ? [] : programModules(path)
    return /\.(ts|vue)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : []
  })
}

// import … from '…', export … from '…', import('…'); relative ones only.
const IMPORT = /(?:^|[\s;])(?:import|export)\s[^'"]*?\sfrom\s+['"](\.[^'"]+)['"]|\bimport\(\s*['"](\.[^'"]+)['"]\s*\)/g

/** The modules a file imports, as paths relative to src (without extension). */
function importsOf(file: string): string[] {
  return [...readFileSync(file, 'utf8').matchAll(IMPORT)].map((m) => relative(SRC, resolve(dirname(file), m[1] ?? m[2])))
}

/** Folder (relative to src, "." for src itself) -> the folders it imports. */
function folderGraph(): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>()
  for (const file of programModules(SRC)) {
    const from = relative(SRC, dirname(file)) || '.'
    for (const target of importsOf(file)) {
      const to = dirname(target)
      if (to === from || to.startsWith('..')) continue
      if (!graph.has(from)) graph.set(from, new Set())
      graph.get(from)!.add(to)
    }
  }
  return graph
}

/** A cycle of folders as "a -> b -> a", or null when there is none. */
function findCycle(graph: Map<string, Set<string>>): string | null {
  const state = new Map<string, 'open' | 'done'>()
  const path: string[] = []
  const visit = (folder: string): string | null => {
    state.set(folder, 'open')
    path.push(folder)
    for (const next of [...(graph.get(folder) ?? [])].sort()) {
      if (state.get(next) === 'open') return [...path.slice(path.indexOf(next)), next].join(' -> ')
      if (!state.has(next)) {
        const found = visit(next)
        if (found) return found
      }
    }
    path.pop()
    state.set(folder, 'done')
    return null
  }
  for (const folder of [...graph.keys()].sort()) {
    if (state.has(folder)) continue
    const found = visit(folder)
    if (found) return found
  }
  return null
}

describe('the folders of the interface', () => {
  it('import one another without a cycle', () => {
    const graph = folderGraph()
    expect(graph.get('shell')).toContain('devices')
    expect(findCycle(graph)).toBeNull()
  })

  it('the back end door and the ground helpers import no area', () => {
    const graph = folderGraph()
    expect([...(graph.get('backend') ?? [])]).toEqual([])
    expect([...(graph.get('ground') ?? [])]).toEqual(['backend'])
  })

  it('components call no command and hear no event themselves', () => {
    const components = programModules(SRC).filter((file) => file.endsWith('.vue'))
    const direct = components.filter((file) => importsOf(file).some((target) => /^backend\/(door|bridge)(\.ts)?$/.test(target)))
    expect(components.length).toBeGreaterThan(50)
    expect(direct.map((file) => relative(SRC, file))).toEqual([])
  })

  it.each([
    ['a two-folder loop', { a: ['b'], b: ['a'] }, 'a -> b -> a'],
    ['a longer loop', { a: ['b'], b: ['c'], c: ['a'] }, 'a -> b -> c -> a'],
    ['one way only', { a: ['b', 'c'], b: ['c'] }, null],
  ])('the cycle finder sees %s', (_, edges, cycle) => {
    const graph = new Map(Object.entries(edges).map(([k, v]) => [k, new Set(v)]))
    expect(findCycle(graph)).toBe(cycle)
  })
})
