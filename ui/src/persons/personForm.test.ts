import { describe, expect, it } from 'vitest'
import {
  DEFAULT_AVATAR_COLOR, approximateAge, cmToInches, createArgs, estimatedHrMax, heightShown, heightTyped, inchesToCm,
  kgToPounds, missingFields, notWholeFields, parseNumberText, poundsToKg, updateArgs, weightShown, weightTyped, type ProfileValues,
} from './personForm'

const valid: ProfileValues = {
  name: 'Ana', heightCm: 170, weightKg: 60, birthYear: 1990, gender: 'female', primarySport: 'running', hrMax: null, ftpWatts: null,
}

describe('units', () => {
  it.each([
    ['69 in is stored as 175.3 cm', inchesToCm(69), 175.3],
    ['175.3 cm shows as 69 in again', cmToInches(175.3), 69],
    ['154 lbs is stored as 69.8 kg', poundsToKg(154), 69.8],
    ['69.8 kg shows as 153.9 lbs', kgToPounds(69.8), 153.9],
    ['180 cm shows as 70.9 in', cmToInches(180), 70.9],
    ['70 kg shows as 154.4 lbs', kgToPounds(70), 154.4],
  ])('%s', (_what, value, expected) => {
    expect(value).toBe(expected)
  })

  it('shows and takes values in the unit chosen, keeping cm and kg', () => {
    expect(heightShown(175.3, 'imperial')).toBe(69)
    expect(heightShown(175.3, 'metric')).toBe(175.3)
    expect(weightShown(null, 'imperial')).toBeNull()
    expect(heightTyped(69, 'imperial')).toBe(175.3)
    expect(weightTyped(154, 'imperial')).toBe(69.8)
    expect(weightTyped(70, 'metric')).toBe(70)
    expect(heightTyped(Number.NaN, 'imperial')).toBeNaN()
    expect(heightTyped(null, 'imperial')).toBeNull()
  })
})

describe('typed numbers', () => {
  it.each([
    ['', null], ['   ', null], ['70', 70], [' 70.5 ', 70.5], ['70,5', 70.5], ['-5', -5], ['+3', 3], ['.5', 0.5],
    ['abc', NaN], ['1e3', NaN], ['Infinity', NaN], ['0x10', NaN], ['7 0', NaN], ['70kg', NaN], ['1.2.3', NaN],
  ])('%j reads as %s', (text, value) => {
    expect(parseNumberText(text)).toEqual(value)
  })
})

describe('what keeps a profile from being saved', () => {
  const year = 2026
  it.each<[string, Partial<ProfileValues>, string[], string[]]>([
    ['nothing for a complete profile', {}, [], []],
    ['a name of blanks', { name: '   ' }, ['name'], []],
    ['a height of 0', { heightCm: 0 }, ['height'], []],
    ['no height', { heightCm: null }, ['height'], []],
    ['a negative weight', { weightKg: -70 }, ['weight'], []],
    ['a weight that is no number', { weightKg: NaN }, ['weight'], []],
    ['a tall and heavy body is a body', { heightCm: 320, weightKg: 610 }, [], []],
    ['birth year 1899', { birthYear: 1899 }, ['birthYear'], []],
    ['birth year 1900 is fine', { birthYear: 1900 }, [], []],
    ['a birth year in the future', { birthYear: 2027 }, ['birthYear'], []],
    ['a birth year with a fraction', { birthYear: 1990.5 }, ['birthYear'], []],
    ['no gender', { gender: null }, ['gender'], []],
    ['an unknown gender', { gender: 'x' }, ['gender'], []],
    ['no primary sport', { primarySport: null }, ['primarySport'], []],
    ['FTP and HR max are optional', { ftpWatts: null, hrMax: null }, [], []],
    ['any whole HR max and FTP above 0', { hrMax: 260, ftpWatts: 2600 }, [], []],
    ['the largest whole number the back end takes', { hrMax: 2 ** 31 - 1, ftpWatts: 1 }, [], []],
    ['one more than that', { ftpWatts: 2 ** 31 }, [], ['ftp']],
    ['an FTP with a fraction', { ftpWatts: 250.5 }, [], ['ftp']],
    ['a negative FTP', { ftpWatts: -250 }, [], ['ftp']],
    ['an HR max of 0', { hrMax: 0 }, [], ['hrMax']],
    ['an HR max that is no number', { hrMax: NaN }, [], ['hrMax']],
    ['everything, each in its list in the order they are named', { name: '', heightCm: null, weightKg: 0, birthYear: null, gender: null, primarySport: null, ftpWatts: 0, hrMax: 10.5 },
      ['name', 'height', 'weight', 'birthYear', 'gender', 'primarySport'], ['ftp', 'hrMax']],
  ])('%s', (_what, change, missing, notWhole) => {
    expect(missingFields({ ...valid, ...change }, year)).toEqual(missing)
    expect(notWholeFields({ ...valid, ...change })).toEqual(notWhole)
  })
})

describe('age and the estimated maximum heart rate', () => {
  it.each([
    [1990, 2026, 36, 184],
    [2026, 2026, 0, 220],
    [null, 2026, null, null],
    [1899, 2026, null, null],
    [NaN, 2026, null, null],
  ])('born %s, in %i: age %s, estimate %s', (birthYear, year, age, estimate) => {
    expect(approximateAge(birthYear, year)).toBe(age)
    expect(estimatedHrMax(birthYear, year)).toBe(estimate)
  })
})

describe('what is sent', () => {
  it('create: the trimmed name, absent values left out, the units chosen', () => {
    expect(createArgs({ ...valid, name: '  Ana  ' }, 'imperial')).toEqual({
      name: 'Ana', heightCm: 170, weightKg: 60, birthYear: 1990, gender: 'female', units: 'imperial', primarySport: 'running',
    })
    expect(createArgs({ ...valid, hrMax: 190, ftpWatts: 250 }, 'metric')).toMatchObject({ hrMax: 190, ftpWatts: 250 })
  })

  it('update: the whole profile with the person\'s colour and notes, "#3B82F6" for a person without colour', () => {
    expect(updateArgs({ id: 'p1', avatarColor: '#10B981', notes: 'asthma' }, valid, 'metric')).toMatchObject({
      personId: 'p1', avatarColor: '#10B981', notes: 'asthma', name: 'Ana',
    })
    expect(updateArgs({ id: 'p1', avatarColor: '', notes: null }, valid, 'metric')).toMatchObject({
      avatarColor: DEFAULT_AVATAR_COLOR, notes: null,
    })
    expect(DEFAULT_AVATAR_COLOR).toBe('#3B82F6')
  })
})
