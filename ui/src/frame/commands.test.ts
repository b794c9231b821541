import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it, vi } from 'vitest'
import type { VentaloraBridge } from '../bridge'
import { invokeCommand, listenEvent } from './backend'
import { COMMAND_NAMES } from './commands'

// The back end's command rows, command<Sync|Async>("name", ...), one file per
// command area in src/app/commands.
function backEndCommandNames(): string[] {
  const dir = join(import.meta.dirname, '..', '..', '..', 'src', 'app', 'commands')
  const names: string[] = []
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.cpp')).sort()) {
    const text = readFileSync(join(dir, file), 'utf8')
    for (const m of text.matchAll(/\bcommand<(?:Sync|Async)>\(\s*"([a-z0-9_]+)"/g)) names.push(m[1])
  }
  return names
}

describe('the command map', () => {
  it('names exactly the commands the back end answers', () => {
    const backEnd = backEndCommandNames()
    expect(backEnd).toHaveLength(51)
    expect([...COMMAND_NAMES].sort()).toEqual([...backEnd].sort())
  })
})

describe('the door to the back end', () => {
  it('passes the arguments as given, an empty object when there are none', async () => {
    const invoke = vi.fn(async () => '[]')
    window.ventalora = { invoke, listen: () => () => {} } as unknown as VentaloraBridge
    await invokeCommand('list_persons')
    await invokeCommand('list_sessions', { personId: null })
    expect(invoke.mock.calls).toEqual([
      ['list_persons', {}],
      ['list_sessions', { personId: null }],
    ])
  })

  it('hands an event handler the payload alone', () => {
    let deliver: (e: { event: string; payload: unknown }) => void = () => {}
    const stop = vi.fn()
    window.ventalora = {
      invoke: vi.fn(),
      listen: (_name: string, fn: typeof deliver) => ((deliver = fn), stop),
    } as unknown as VentaloraBridge
    const seen: unknown[] = []
    const unlisten = listenEvent('download-finished', (p) => seen.push(p.fileName))
    deliver({ event: 'download-finished', payload: { fileName: 'a.csv' } })
    unlisten()
    expect(seen).toEqual(['a.csv'])
    expect(stop).toHaveBeenCalled()
  })
})

// Never called: the type check refuses these calls.
export function misspeltCallsDoNotCompile() {
  // @ts-expect-error a command that does not exist
  void invokeCommand('list_person')
  // @ts-expect-error a required argument missing
  void invokeCommand('delete_session')
  // @ts-expect-error an argument of the wrong type
  void invokeCommand('delete_session', { sessionId: 7 })
  // @ts-expect-error an event that does not exist
  listenEvent('breath_data', () => {})
}
