import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import PersonEdit from './PersonEdit.vue'
import { personsStore, type Person } from './personsStore'

enableAutoUnmount(afterEach)

beforeEach(() => {
  personsStore.persons = []
  personsStore.activePerson = null
})
afterEach(() => {
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function fill(wrapper: VueWrapper, fields: Record<string, string>) {
  for (const [id, value] of Object.entries(fields)) await wrapper.find(`[data-testid="field-${id}"]`).setValue(value)
}

const complete = { name: '  Ana  ', height: '168.5', weight: '61', 'birth-year': '1990', gender: 'female' }

describe('creating a person', () => {
  it('an empty form names every required field and calls nothing', async () => {
    const backend = fakeBackend({})
    const { wrapper } = await mountAt(PersonEdit, '/persons/new')
    expect(wrapper.find('h1').text()).toBe('Add Person')
    const save = wrapper.find('[data-testid="person-save"]')
    expect(save.text()).toBe('Create Person')
    expect(save.attributes('disabled')).toBeDefined()
    expect(save.attributes('title')).toBe('Missing: Name, Height (cm), Weight (kg), Birth Year, Gender, Primary Sport')
    await wrapper.find('form').trigger('submit')
    expect(wrapper.find('[data-testid="person-error"]').text()).toBe(
      'Please complete: Name, Height (cm), Weight (kg), Birth Year, Gender, Primary Sport.',
    )
    expect(backend.calls).toEqual([])
  })

  it.each([
    ['a negative height', { height: '-170' }, 'Please complete: Height (cm).', 'Missing: Height (cm)'],
    ['a height of 0', { height: '0' }, 'Please complete: Height (cm).', 'Missing: Height (cm)'],
    ['a weight that is no number', { weight: 'abc' }, 'Please complete: Weight (kg).', 'Missing: Weight (kg)'],
    ['birth year 1899', { 'birth-year': '1899' }, 'Please complete: Birth Year.', 'Missing: Birth Year'],
    // The optional numbers are never called missing.
    ['an FTP with a fraction', { ftp: '250.5' }, 'Enter whole numbers above 0: FTP', 'Enter whole numbers above 0: FTP'],
    ['a negative HR max', { 'hr-max': '-1' }, 'Enter whole numbers above 0: HR Max', 'Enter whole numbers above 0: HR Max'],
    ['no name and an HR max that is no number', { name: '', 'hr-max': '18o' },
      'Please complete: Name.\nEnter whole numbers above 0: HR Max', 'Missing: Name\nEnter whole numbers above 0: HR Max'],
  ])('%s is refused, each field named by its own reason, and nothing called', async (_what, change, banner, tooltip) => {
    const backend = fakeBackend({})
    const { wrapper } = await mountAt(PersonEdit, '/persons/new')
    await fill(wrapper, { ...complete, ...change })
    await wrapper.find('[data-sport="cycling"]').trigger('click')
    expect(wrapper.find('[data-testid="person-save"]').attributes('title')).toBe(tooltip)
    await wrapper.find('form').trigger('submit')
    expect((wrapper.find('[data-testid="person-error"]').element as HTMLElement).textContent).toBe(banner)
    expect(backend.calls).toEqual([])
  })

  it('takes a high HR max and FTP, and a tall, heavy athlete, as typed', async () => {
    const backend = fakeBackend({ create_person: () => JSON.stringify(personJson('n', 'Ana')), list_persons: () => '[]' })
    const { wrapper } = await mountAt(PersonEdit, '/persons/new')
    await fill(wrapper, { ...complete, height: '305', weight: '620', 'hr-max': '262', ftp: '2650' })
    await wrapper.find('[data-sport="cycling"]').trigger('click')
    expect(wrapper.find('[data-testid="person-save"]').attributes('disabled')).toBeUndefined()
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls[0][1]).toMatchObject({ heightCm: 305, weightKg: 620, hrMax: 262, ftpWatts: 2650 })
  })

  it('sends the trimmed name and the values, HR max and FTP absent when empty, then reloads and opens the list', async () => {
    const backend = fakeBackend({ create_person: () => JSON.stringify(personJson('n', 'Ana')), list_persons: () => JSON.stringify([personJson('n', 'Ana', { isActive: true })]) })
    const { wrapper, router } = await mountAt(PersonEdit, '/persons/new')
    await fill(wrapper, complete)
    await wrapper.find('[data-sport="running"]').trigger('click')
    await wrapper.find('[data-testid="field-hr-max"]').setValue('190')
    await wrapper.find('[data-testid="field-hr-max"]').setValue('')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls[0]).toEqual(['create_person', {
      name: 'Ana', heightCm: 168.5, weightKg: 61, birthYear: 1990, gender: 'female', units: 'metric', primarySport: 'running',
    }])
    expect(backend.names()).toEqual(['create_person', 'list_persons'])
    expect(personsStore.activePerson?.id).toBe('n')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/persons'), { timeout: 15000 })
  })

  it('a refused creation shows the error text and the form stays', async () => {
    fakeBackend({ create_person: () => { throw 'database is locked' } })
    const { wrapper, router } = await mountAt(PersonEdit, '/persons/new')
    await fill(wrapper, complete)
    await wrapper.find('[data-sport="running"]').trigger('click')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('[data-testid="person-error"]').text()).toBe('database is locked')
    expect(router.currentRoute.value.path).toBe('/persons/new')
    expect((wrapper.find('[data-testid="field-name"]').element as HTMLInputElement).value).toBe('  Ana  ')
  })

  it('the birth year gives the age and the estimated HR max', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2026, 5, 1))
    fakeBackend({})
    const { wrapper } = await mountAt(PersonEdit, '/persons/new')
    expect(wrapper.find('[data-testid="hr-max-hint"]').text()).toBe('Used as safety limit in VO2max ramp tests.')
    expect(wrapper.find('[data-testid="field-hr-max"]').attributes('placeholder')).toBe('190')
    await fill(wrapper, { 'birth-year': '1990' })
    expect(wrapper.find('[data-testid="age"]').text()).toBe('Age: ~36 years')
    expect(wrapper.find('[data-testid="field-hr-max"]').attributes('placeholder')).toBe('184')
    expect(wrapper.find('[data-testid="hr-max-hint"]').text()).toBe(
      'Estimated: 184 bpm (220 − age). Set your actual tested value for better accuracy.',
    )
    await fill(wrapper, { 'hr-max': '186' })
    expect(wrapper.find('[data-testid="hr-max-hint"]').text()).toBe('Used as safety limit in VO2max ramp tests.')
  })
})

describe('units in the form', () => {
  it('typing 69 in stores 175.3 cm and shows 69 again; 154 lbs stores 69.8 kg, shown as 153.9 lbs', async () => {
    const backend = fakeBackend({ create_person: () => JSON.stringify(personJson('n', 'Ana')), list_persons: () => '[]' })
    const { wrapper } = await mountAt(PersonEdit, '/persons/new')
    await wrapper.find('[data-units="imperial"]').trigger('click')
    expect(wrapper.find('label[for="person-height"]').text()).toBe('Height (in) *')
    expect(wrapper.find('label[for="person-weight"]').text()).toBe('Weight (lbs) *')
    await fill(wrapper, { ...complete, height: '69', weight: '154' })
    await wrapper.find('[data-units="metric"]').trigger('click')
    expect((wrapper.find('[data-testid="field-height"]').element as HTMLInputElement).value).toBe('175.3')
    expect((wrapper.find('[data-testid="field-weight"]').element as HTMLInputElement).value).toBe('69.8')
    await wrapper.find('[data-units="imperial"]').trigger('click')
    expect((wrapper.find('[data-testid="field-height"]').element as HTMLInputElement).value).toBe('69')
    expect((wrapper.find('[data-testid="field-weight"]').element as HTMLInputElement).value).toBe('153.9')
    await wrapper.find('[data-sport="other"]').trigger('click')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    // Showing 153.9 lbs did not change the kept 69.8 kg.
    expect(backend.calls[0][1]).toMatchObject({ heightCm: 175.3, weightKg: 69.8, units: 'imperial' })
  })
})

describe('editing a person', () => {
  it('fills the form once from the store and saves the whole profile, "#3B82F6" for a person without colour', async () => {
    const stored = personJson('p1', 'Bo', {
      avatarColor: '', notes: 'knee', heightCm: 180, weightKg: 80, birthYear: 1985, gender: 'male', primarySport: 'cycling',
      ftpWatts: 300, hrMax: null, units: null,
    }) as Person
    personsStore.persons = [stored]
    const backend = fakeBackend({ update_person: () => null, list_persons: () => JSON.stringify([stored]) })
    const { wrapper } = await mountAt(PersonEdit, '/persons/p1')
    expect(wrapper.find('h1').text()).toBe('Edit Person')
    expect(wrapper.find('[data-testid="person-save"]').text()).toBe('Save Changes')
    expect((wrapper.find('[data-testid="field-height"]').element as HTMLInputElement).value).toBe('180')
    // Shown in inches and back must not move the kept 180 cm.
    await wrapper.find('[data-units="imperial"]').trigger('click')
    expect((wrapper.find('[data-testid="field-height"]').element as HTMLInputElement).value).toBe('70.9')
    await wrapper.find('[data-units="metric"]').trigger('click')
    await fill(wrapper, { ftp: '' })
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls[0]).toEqual(['update_person', {
      personId: 'p1', name: 'Bo', avatarColor: '#3B82F6', heightCm: 180, weightKg: 80, birthYear: 1985, gender: 'male',
      notes: 'knee', units: 'metric', primarySport: 'cycling',
    }])
  })
})
