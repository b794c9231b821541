// The rules of the person form and the first-run wizard: units, the numbers
// typed into the fields, which fields are missing or hold no whole number,
// and the values sent to the back end.

export type Units = 'metric' | 'imperial'
export const GENDERS = ['male', 'female', 'other'] as const
export const SPORTS = ['cycling', 'running', 'triathlon', 'hyrox', 'swimming', 'crossfit', 'other'] as const
/** The colour an edited person keeps when it has none. */
export const DEFAULT_AVATAR_COLOR = '#3B82F6'

// Height and weight are kept in cm and kg; imperial values are shown and typed
// in inches and pounds, to 0.1.
const tenth = (x: number) => Math.round(x * 10) / 10
export const cmToInches = (cm: number) => tenth(cm / 2.54)
export const inchesToCm = (inches: number) => tenth(inches * 2.54)
export const kgToPounds = (kg: number) => tenth(kg * 2.205)
export const poundsToKg = (pounds: number) => tenth(pounds / 2.205)

/** A typed number: null when the field is empty, NaN when it is not a plain
 *  decimal number (a comma counts as the decimal point). */
export function parseNumberText(text: string): number | null {
  const trimmed = text.trim()
  if (trimmed === '') return null
  if (!/^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/.test(trimmed)) return Number.NaN
  return Number(trimmed.replace(',', '.'))
}

/** The text a stored number is shown as; empty for none. */
export function numberText(value: number | null | undefined): string {
  return value === null || value === undefined || !Number.isFinite(value) ? '' : String(value)
}

export const heightShown = (cm: number | null, units: Units) => (cm === null ? null : units === 'imperial' ? cmToInches(cm) : cm)
export const weightShown = (kg: number | null, units: Units) => (kg === null ? null : units === 'imperial' ? kgToPounds(kg) : kg)
/** A typed height in the chosen unit, in cm (empty and NaN stay as they are). */
export const heightTyped = (value: number | null, units: Units) =>
  value === null || Number.isNaN(value) || units === 'metric' ? value : inchesToCm(value)
export const weightTyped = (value: number | null, units: Units) =>
  value === null || Number.isNaN(value) || units === 'metric' ? value : poundsToKg(value)

export interface ProfileValues {
  name: string
  heightCm: number | null
  weightKg: number | null
  birthYear: number | null
  gender: string | null
  primarySport: string | null
  hrMax?: number | null
  ftpWatts?: number | null
}

export type RequiredField = 'name' | 'height' | 'weight' | 'birthYear' | 'gender' | 'primarySport'
export type OptionalNumberField = 'ftp' | 'hrMax'
export type ProfileField = RequiredField | OptionalNumberField

/** The largest whole number the back end takes (a 32-bit signed integer). */
const MAX_WHOLE = 2 ** 31 - 1

const positive = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0
const whole = (v: number | null | undefined, min: number, max: number): v is number =>
  Number.isInteger(v) && (v as number) >= min && (v as number) <= max

/** The required fields that are empty or hold no usable value, in the order
 *  they are named: a name, a height and a weight above 0, a whole birth year
 *  from 1900 to this year, a gender and a primary sport. */
export function missingFields(v: ProfileValues, currentYear: number): RequiredField[] {
  const out: RequiredField[] = []
  if (v.name.trim() === '') out.push('name')
  if (!positive(v.heightCm)) out.push('height')
  if (!positive(v.weightKg)) out.push('weight')
  if (!whole(v.birthYear, 1900, currentYear)) out.push('birthYear')
  if (!(GENDERS as readonly (string | null)[]).includes(v.gender)) out.push('gender')
  if (!(SPORTS as readonly (string | null)[]).includes(v.primarySport)) out.push('primarySport')
  return out
}

/** The optional number fields (FTP, HR max) that hold something other than a
 *  whole number above 0; an empty one is fine. */
export function notWholeFields(v: ProfileValues): OptionalNumberField[] {
  const out: OptionalNumberField[] = []
  const wrong = (x: number | null | undefined) => x !== null && x !== undefined && !whole(x, 1, MAX_WHOLE)
  if (wrong(v.ftpWatts)) out.push('ftp')
  if (wrong(v.hrMax)) out.push('hrMax')
  return out
}

/** Age in whole years from the birth year; null without a usable birth year. */
export function approximateAge(birthYear: number | null, currentYear: number): number | null {
  if (birthYear === null || !Number.isInteger(birthYear) || birthYear < 1900 || birthYear > currentYear) return null
  return currentYear - birthYear
}

/** The estimated maximum heart rate, 220 − age; never saved. */
export function estimatedHrMax(birthYear: number | null, currentYear: number): number | null {
  const age = approximateAge(birthYear, currentYear)
  return age === null ? null : Math.round(220 - age)
}

const orAbsent = <T>(v: T | null | undefined): T | undefined => (v === null || v === undefined ? undefined : v)

/** The arguments of create_person for a valid profile; absent values are left out. */
export function createArgs(v: ProfileValues, units: Units) {
  return {
    name: v.name.trim(),
    heightCm: orAbsent(v.heightCm),
    weightKg: orAbsent(v.weightKg),
    birthYear: orAbsent(v.birthYear),
    gender: orAbsent(v.gender),
    hrMax: orAbsent(v.hrMax),
    ftpWatts: orAbsent(v.ftpWatts),
    units,
    primarySport: orAbsent(v.primarySport),
  }
}

/** The arguments of update_person: the whole profile, the person's own colour
 *  and notes carried over. */
export function updateArgs(
  person: { id: string; avatarColor: string | null; notes: string | null },
  v: ProfileValues,
  units: Units,
) {
  return {
    personId: person.id,
    ...createArgs(v, units),
    avatarColor: person.avatarColor || DEFAULT_AVATAR_COLOR,
    notes: person.notes ?? null,
  }
}
