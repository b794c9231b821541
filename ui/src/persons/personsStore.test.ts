import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VentaloraBridge } from '../bridge'
import { loadPersons, personsStore } from './personsStore'

function person(id: string, isActive = false) {
  return { id, name: `P ${id}`, isActive }
}

function answer(result: () => Promise<unknown>) {
  const invoke = vi.fn((name: string) => (name === 'list_persons' ? result() : Promise.reject('unexpected')))
  window.ventalora = { invoke, listen: () => () => {} } as unknown as VentaloraBridge
  return invoke
}

beforeEach(() => {
  personsStore.persons = []
  personsStore.activePerson = null
})
afterEach(() => vi.restoreAllMocks())

describe('loading persons at start', () => {
  it.each([
    ['the one marked active', [person('a'), person('b', true)], 'b'],
    ['the first when none is marked', [person('a'), person('b')], 'a'],
    ['none for an empty list', [], null],
  ])('the active person is %s', async (_what, list, activeId) => {
    const invoke = answer(async () => JSON.stringify(list))
    await loadPersons()
    expect(invoke).toHaveBeenCalledWith('list_persons', {})
    expect(personsStore.persons.map((p) => p.id)).toEqual(list.map((p) => p.id))
    expect(personsStore.activePerson?.id ?? null).toBe(activeId)
  })

  it.each([
    ['a refused command', () => Promise.reject('Command list_persons is not available yet')],
    ['a result that is no JSON', async () => 'not json'],
  ])('%s is logged and changes nothing', async (_what, result) => {
    personsStore.persons = [person('kept', true) as never]
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    answer(result)
    await loadPersons()
    expect(warn).toHaveBeenCalledWith('Could not load persons:', expect.anything())
    expect(personsStore.persons.map((p) => p.id)).toEqual(['kept'])
  })
})
