import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VentaloraBridge } from '../backend/bridge'
import { listPersonsAtStart, loadPersons, personsStore, reloadPersons, switchActivePerson } from './personsStore'

function person(id: string, isActive = false) {
  return { id, name: `P ${id}`, isActive }
}

function answer(result: () => Promise<unknown>, activate: () => Promise<unknown> = async () => null) {
  const invoke = vi.fn((name: string) =>
    name === 'list_persons' ? result() : name === 'set_active_person' ? activate() : Promise.reject('unexpected'),
  )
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

  it('takes the list the first navigation read instead of asking again, and asks itself on a later load', async () => {
    const invoke = answer(async () => JSON.stringify([person('a', true)]))
    const checked = await listPersonsAtStart()
    await loadPersons()
    expect(checked.map((p) => p.id)).toEqual(['a'])
    expect(personsStore.activePerson?.id).toBe('a')
    expect(invoke.mock.calls.filter(([name]) => name === 'list_persons')).toHaveLength(1)
    await loadPersons()
    expect(invoke.mock.calls.filter(([name]) => name === 'list_persons')).toHaveLength(2)
  })

  it('makes the first person active in the store when none is marked, so a recording has a person', async () => {
    const invoke = answer(async () => JSON.stringify([person('a'), person('b')]))
    await loadPersons()
    expect(invoke).toHaveBeenCalledWith('set_active_person', { personId: 'a' })
    expect(personsStore.activePerson).toMatchObject({ id: 'a', isActive: true })
    expect(personsStore.persons.map((p) => p.isActive)).toEqual([true, false])
  })

  it('does not ask the store when a person is marked active', async () => {
    const invoke = answer(async () => JSON.stringify([person('a'), person('b', true)]))
    await loadPersons()
    expect(invoke).not.toHaveBeenCalledWith('set_active_person', expect.anything())
  })

  it('a failure to make the first person active is logged; the header still shows it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    answer(
      async () => JSON.stringify([person('a')]),
      () => Promise.reject('database is locked'),
    )
    await loadPersons()
    expect(warn).toHaveBeenCalledWith('Could not load persons:', 'database is locked')
    expect(personsStore.activePerson?.id).toBe('a')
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

describe('after a change', () => {
  it.each([
    ['the one marked active', [person('a'), person('b', true)], 'b'],
    ['none when none is marked (the active one was deleted)', [person('a'), person('b')], null],
  ])('the active person is %s', async (_what, list, activeId) => {
    answer(async () => JSON.stringify(list))
    await reloadPersons()
    expect(personsStore.activePerson?.id ?? null).toBe(activeId)
  })

  it('a failed reload rejects with the error text and leaves the store as it was', async () => {
    personsStore.persons = [person('kept', true) as never]
    answer(() => Promise.reject('database is locked'))
    await expect(reloadPersons()).rejects.toBe('database is locked')
    expect(personsStore.persons.map((p) => p.id)).toEqual(['kept'])
  })
})

describe('switching the active person', () => {
  it('marks the chosen person active in the back end, then in the store', async () => {
    const invoke = vi.fn(async () => null)
    window.ventalora = { invoke, listen: () => () => {} } as unknown as VentaloraBridge
    personsStore.persons = [person('a', true), person('b')] as never
    personsStore.activePerson = personsStore.persons[0]
    await switchActivePerson(personsStore.persons[1])
    expect(invoke).toHaveBeenCalledWith('set_active_person', { personId: 'b' })
    expect(personsStore.persons.map((p) => p.isActive)).toEqual([false, true])
    expect(personsStore.activePerson?.id).toBe('b')
  })

  it('a refusal changes nothing in the store', async () => {
    window.ventalora = { invoke: () => Promise.reject('FOREIGN KEY constraint failed'), listen: () => () => {} } as unknown as VentaloraBridge
    personsStore.persons = [person('a', true), person('b')] as never
    personsStore.activePerson = personsStore.persons[0]
    await expect(switchActivePerson(personsStore.persons[1])).rejects.toBe('FOREIGN KEY constraint failed')
    expect(personsStore.persons.map((p) => p.isActive)).toEqual([true, false])
    expect(personsStore.activePerson?.id).toBe('a')
  })
})
