// The persons shared by the whole interface: the list and the active one.
import { reactive } from 'vue'
import { invokeCommand } from '../frame/backend'
import { logger } from '../frame/logger'

export interface Person {
  id: string
  name: string
  avatarColor: string
  heightCm: number | null
  weightKg: number | null
  birthYear: number | null
  gender: string | null
  hrMax: number | null
  ftpWatts: number | null
  notes: string | null
  units: string | null
  primarySport: string | null
  isActive: boolean
  createdAt: string
  updatedAt: string
}

export const personsStore = reactive({
  persons: [] as Person[],
  activePerson: null as Person | null,
  loading: false,
})

export async function listPersons(): Promise<Person[]> {
  return JSON.parse(await invokeCommand<string>('list_persons')) as Person[]
}

/** Loads the list at start: the active person is the one marked active, else
 *  the first, else none. A failure leaves the store as it was. */
export async function loadPersons(): Promise<void> {
  try {
    const persons = await listPersons()
    personsStore.persons = persons
    personsStore.activePerson = persons.find((p) => p.isActive) ?? persons[0] ?? null
  } catch (err) {
    logger.warn('Could not load persons:', err)
  }
}
