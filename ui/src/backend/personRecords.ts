// A person (athlete profile) as the person commands answer it: camelCase
// keys, every key present, absent values null.
import { record, text } from './shape'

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

export const person = record<Person>('a person', { id: text, name: text })
