// The persons shared by the whole interface: the list and the active one, and
// the thin wrappers of the person commands. Every wrapper passes a failure on
// as the command's error text.
import { reactive } from 'vue'
import type { CommandArgs } from '../backend/commands'
import { invokeCommand } from '../backend/door'
import type { Person } from '../backend/personRecords'
import { logger } from '../ground/logger'

export type { Person } from '../backend/personRecords'

export type CreatePersonArgs = CommandArgs<'create_person'>
export type UpdatePersonArgs = CommandArgs<'update_person'>

export const personsStore = reactive({
  persons: [] as Person[],
  activePerson: null as Person | null,
  loading: false,
})

export function listPersons(): Promise<Person[]> {
  return invokeCommand('list_persons')
}

export function createPerson(args: CreatePersonArgs): Promise<Person> {
  return invokeCommand('create_person', args)
}

export async function updatePerson(args: UpdatePersonArgs): Promise<void> {
  await invokeCommand('update_person', args)
}

export async function deletePerson(personId: string): Promise<void> {
  await invokeCommand('delete_person', { personId })
}

export async function setActivePerson(personId: string): Promise<void> {
  await invokeCommand('set_active_person', { personId })
}

let started: Promise<void> | null = null
// The list the first navigation's check read, handed on to the start-up load
// so that the program is asked once.
let readAtStart: Promise<Person[]> | null = null

/** Reads the list for the first navigation's check; the start-up load that
 *  follows takes this answer instead of asking again. */
export function listPersonsAtStart(): Promise<Person[]> {
  readAtStart = listPersons()
  return readAtStart
}

/** Loads the list at start: the active person is the one marked active, else
 *  the first, else none. The first person taken so is also made active in the
 *  store, so what the header shows is what a recording is attached to. A
 *  failure is logged and leaves the store as it was. */
export function loadPersons(): Promise<void> {
  started = (async () => {
    try {
      const read = readAtStart ?? listPersons()
      readAtStart = null
      const persons = await read
      personsStore.persons = persons
      const marked = persons.find((p) => p.isActive)
      if (marked || persons.length === 0) {
        personsStore.activePerson = marked ?? null
        return
      }
      const first = persons[0]
      personsStore.activePerson = first
      await setActivePerson(first.id)
      personsStore.persons = persons.map((p) => ({ ...p, isActive: p.id === first.id }))
      personsStore.activePerson = personsStore.persons[0]
    } catch (err) {
      logger.warn('Could not load persons:', err)
    }
  })()
  return started
}

/** Resolves once the start-up load has ended (at once when none was started). */
export function personsLoaded(): Promise<void> {
  return started ?? Promise.resolve()
}

/** Reloads the list after a change: the active person is the one marked
 *  active, or none. A failure rejects and leaves the store as it was. */
export async function reloadPersons(): Promise<void> {
  const persons = await listPersons()
  personsStore.persons = persons
  personsStore.activePerson = persons.find((p) => p.isActive) ?? null
}

/** Reloads the list after a change that was saved: a list that cannot be
 *  read is logged, never shown as a failed save (which would invite saving
 *  the same person twice). */
export async function reloadPersonsAfterSave(): Promise<void> {
  try {
    await reloadPersons()
  } catch (err) {
    logger.warn('Could not load persons:', err)
  }
}

/** The person switcher's choice: marks the chosen person active in the back
 *  end, then in the store. Rejects with the command's error, the store unchanged. */
export async function switchActivePerson(person: Person): Promise<void> {
  await setActivePerson(person.id)
  for (const p of personsStore.persons) p.isActive = p.id === person.id
  personsStore.activePerson = personsStore.persons.find((p) => p.id === person.id) ?? person
}
