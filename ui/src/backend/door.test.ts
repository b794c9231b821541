import { afterEach, describe, expect, it, vi } from 'vitest'
import type { VentaloraBridge } from './bridge'
import type { CommandName } from './commands'
import { callProgram, invokeCommand, listenEvent } from './door'
import { READING_KEYS, readingsFromColumns, type SessionReading } from './sessionRecords'
import { text } from './shape'
import { emptyReading } from '../testing/edfCases'

/** The readings as the back end answers them in columns (as they come out of JSON). */
function columnsOf(readings: SessionReading[], change: (c: Record<string, unknown>) => void = () => {}) {
  const columns: Record<string, unknown> = Object.fromEntries(READING_KEYS.map((k) => [k, readings.map((r) => r[k])]))
  change(columns)
  return JSON.parse(JSON.stringify(columns))
}

function answering(raw: unknown) {
  const invoke = vi.fn(async () => raw)
  window.ventalora = { invoke, listen: () => () => {} } as unknown as VentaloraBridge
  return invoke
}

afterEach(() => vi.restoreAllMocks())

describe('the door to the back end', () => {
  it('passes the arguments as given, an empty object when there are none', async () => {
    const invoke = answering('[]')
    await invokeCommand('list_persons')
    await invokeCommand('list_sessions', { personId: null })
    expect(invoke.mock.calls).toEqual([
      ['list_persons', {}],
      ['list_sessions', { personId: null }],
    ])
  })

  it.each<[CommandName, unknown, unknown]>([
    ['list_persons', '[{"id":"p","name":"Ana","isActive":true}]', [{ id: 'p', name: 'Ana', isActive: true }]],
    ['get_session', 'null', null],
    ['get_metabolic_mode', { id: 'kvx1', label: 'KVX-1' }, { id: 'kvx1', label: 'KVX-1' }],
    ['get_kvx1_sensor_status', null, null],
    ['check_ant_dongle', false, false],
    ['export_session_csv', 'second,vo2\n', 'second,vo2\n'],
    ['delete_session', null, null],
  ])('reads the answer of %s as its row says', async (name, raw, read) => {
    answering(raw)
    await expect(invokeCommand(name as 'list_persons')).resolves.toEqual(read)
  })

  it.each<[CommandName, unknown, string]>([
    ['list_persons', '{"id":"p"}', 'The answer of list_persons: expected a list, got an object'],
    ['list_persons', '[{"id":"p","name":"Ana"},{"id":"q","name":null}]', 'The answer of list_persons: [1] .name expected a text, got null'],
    ['list_sessions', 'database is locked', 'The answer of list_sessions: not JSON: database is locked'],
    ['scan_devices', [], 'The answer of scan_devices: expected a JSON text, got a list'],
    ['get_metabolic_mode', { id: 7, label: 'x' }, 'The answer of get_metabolic_mode: .id expected a text, got a number'],
    ['check_ble_available', 'true', 'The answer of check_ble_available: expected a boolean, got a text'],
    ['stop_live', 'done', 'The answer of stop_live: expected null, got a text'],
  ])('an answer of %s that is not what its row says rejects with what is wrong', async (name, raw, problem) => {
    answering(raw)
    await expect(invokeCommand(name as 'list_persons')).rejects.toBe(problem)
  })

  it('reads the readings\' columns into the records the list holds', async () => {
    const readings = [
      emptyReading(0, { vo2MlMin: 1500.25, heartRateBpm: 120, deviceRer: 0.93 }),
      emptyReading(1),
      emptyReading(3, { vo2MlMin: -1.5, powerWatts: 250, endTidalCo2Pct: 5.1 }),
    ]
    expect([...READING_KEYS].sort()).toEqual(Object.keys(readings[0]).sort())
    answering(columnsOf(readings))
    const read = readingsFromColumns(await invokeCommand('get_session_readings_columns', { sessionId: 's' }))
    expect(read).toEqual(readings)
    expect(read.map((r) => Object.keys(r))).toEqual(readings.map(() => [...READING_KEYS]))
    answering(columnsOf([]))
    expect(readingsFromColumns(await invokeCommand('get_session_readings_columns', { sessionId: 's' }))).toEqual([])
  })

  it.each<[string, (c: Record<string, unknown>) => void, string]>([
    ['a missing column', (c) => delete c.deviceRer, '.deviceRer expected a list'],
    ['a column of another length', (c) => (c.rer = [null]), '.rer has 1 values, .second 2'],
    ['a second that is not a number', (c) => (c.second = [0, null]), '.second[1] expected a number, got null'],
  ])('readings\' columns with %s reject with what is wrong', async (_what, change, problem) => {
    answering(columnsOf([emptyReading(0), emptyReading(1)], change))
    await expect(invokeCommand('get_session_readings_columns', { sessionId: 's' })).rejects.toBe(`The answer of get_session_readings_columns: ${problem}`)
    answering('{"second":[]}')
    await expect(invokeCommand('get_session_readings_columns', { sessionId: 's' })).rejects.toBe("The answer of get_session_readings_columns: expected readings' columns")
  })

  it('rejects with the command\'s own error text', async () => {
    window.ventalora = { invoke: () => Promise.reject('database is locked'), listen: () => () => {} } as unknown as VentaloraBridge
    await expect(invokeCommand('list_persons')).rejects.toBe('database is locked')
  })

  it('hands an event handler the payload alone, and drops a payload that does not fit with a log line', () => {
    let deliver: (e: { event: string; payload: unknown }) => void = () => {}
    const stop = vi.fn()
    window.ventalora = {
      invoke: vi.fn(),
      listen: (_name: string, fn: typeof deliver) => ((deliver = fn), stop),
    } as unknown as VentaloraBridge
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const seen: unknown[] = []
    const unlisten = listenEvent('download-finished', (p) => seen.push(p.fileName))
    deliver({ event: 'download-finished', payload: { url: 'blob:1', fileName: 'a.csv', ok: true, error: null } })
    deliver({ event: 'download-finished', payload: 'a.csv' })
    unlisten()
    expect(seen).toEqual(['a.csv'])
    expect(error).toHaveBeenCalledWith('[backend] The payload of "download-finished": expected a finished download, got a text')
    expect(stop).toHaveBeenCalled()
  })

  it('checks what the program itself answers', async () => {
    const invoke = answering('0.1.1')
    await expect(callProgram('plugin:app|version', text)).resolves.toBe('0.1.1')
    answering(null)
    await expect(callProgram('plugin:app|version', text)).rejects.toBe('The answer of plugin:app|version: expected a text, got null')
    expect(invoke).toHaveBeenCalledWith('plugin:app|version', {})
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
  // @ts-expect-error a text the command does not take
  void invokeCommand('save_session_export', { sessionId: 's', format: 'xml' })
  // @ts-expect-error an argument the command does not have
  void invokeCommand('get_session', { sessionId: 's', personId: 'p' })
  // @ts-expect-error an event that does not exist
  listenEvent('breath_data', () => {})
  // Optional arguments may be left out or null; an answer has its record's type.
  void invokeCommand('connect_ant', { wantPower: true, wantHr: false, attempt: null }).then((none: null) => none)
  void invokeCommand('get_session', { sessionId: 's' }).then((s) => s?.startedAt.trim())
}
