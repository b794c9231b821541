// The detail line of a person in the list, always metric.
import type { Person } from './personsStore'

type Translate = (key: string, values?: Record<string, unknown>) => string

/** "{height} cm · {weight} kg · born {year} · FTP {ftp}W" from the parts that are set. */
export function personDetailParts(
  person: Pick<Person, 'heightCm' | 'weightKg' | 'birthYear' | 'ftpWatts'>,
  t: Translate,
  num: (value: number) => string = String,
): string[] {
  const parts: string[] = []
  if (person.heightCm !== null && person.heightCm !== undefined) parts.push(`${num(person.heightCm)} cm`)
  if (person.weightKg !== null && person.weightKg !== undefined) parts.push(`${num(person.weightKg)} kg`)
  if (person.birthYear !== null && person.birthYear !== undefined) parts.push(t('persons.detail_born', { year: person.birthYear }))
  if (person.ftpWatts !== null && person.ftpWatts !== undefined) parts.push(`FTP ${person.ftpWatts}W`)
  return parts
}
