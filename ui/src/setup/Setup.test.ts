import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { personsStore } from '../persons/personsStore'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import Setup from './Setup.vue'

enableAutoUnmount(afterEach)

beforeEach(() => {
  personsStore.persons = []
  personsStore.activePerson = null
})
afterEach(() => {
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const reached = (wrapper: VueWrapper) => wrapper.findAll('[data-testid="setup-dot"]').map((d) => d.attributes('data-reached'))

async function toProfile(wrapper: VueWrapper) {
  await wrapper.find('[data-testid="setup-start"]').trigger('click')
}

async function fill(wrapper: VueWrapper, fields: Record<string, string>, sport = 'triathlon') {
  for (const [id, value] of Object.entries(fields)) await wrapper.find(`[data-testid="field-${id}"]`).setValue(value)
  await wrapper.find(`[data-sport="${sport}"]`).trigger('click')
}

describe('the first-run wizard', () => {
  it('welcomes, asks for the profile, creates it as the active person and leads to the dashboard', async () => {
    const ana = personJson('p1', 'Ana', { isActive: true })
    const backend = fakeBackend({ create_person: () => JSON.stringify(ana), list_persons: () => JSON.stringify([ana]) })
    const { wrapper, router } = await mountAt(Setup, '/setup')
    expect(wrapper.find('h1').text()).toBe('Welcome to Ventalora!')
    expect(reached(wrapper)).toEqual(['true', 'false', 'false'])
    await toProfile(wrapper)
    expect(wrapper.find('h1').text()).toBe('Create Your Profile')
    expect(wrapper.find('[data-testid="field-name"]').attributes('placeholder')).toBe('Your name')
    expect(reached(wrapper)).toEqual(['true', 'true', 'false'])
    await fill(wrapper, { name: ' Ana ', height: '170', weight: '60.5', 'birth-year': '1992', gender: 'female' })
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls).toEqual([
      ['create_person', { name: 'Ana', heightCm: 170, weightKg: 60.5, birthYear: 1992, gender: 'female', units: 'metric', primarySport: 'triathlon' }],
      ['list_persons', {}],
    ])
    expect(personsStore.activePerson?.id).toBe('p1')
    expect(wrapper.find('h1').text()).toBe("You're Ready!")
    expect(reached(wrapper)).toEqual(['true', 'true', 'true'])
    await wrapper.find('[data-testid="setup-done"]').trigger('click')
    // The route waits for the dashboard's code, loaded on first use.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'), { timeout: 15000 })
  })

  it('takes imperial numbers as typed and converts them when saving; switching does not convert', async () => {
    const backend = fakeBackend({ create_person: () => JSON.stringify(personJson('p1', 'Al')), list_persons: () => '[]' })
    const { wrapper } = await mountAt(Setup, '/setup')
    await toProfile(wrapper)
    await fill(wrapper, { name: 'Al', height: '69', weight: '154', 'birth-year': '1980', gender: 'male' })
    await wrapper.find('[data-units="imperial"]').setValue(true)
    expect(wrapper.find('label[for="setup-weight"]').text()).toBe('Weight (lb) *')
    expect((wrapper.find('[data-testid="field-height"]').element as HTMLInputElement).value).toBe('69')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls[0][1]).toMatchObject({ heightCm: 175.3, weightKg: 69.8, units: 'imperial' })
  })

  it.each([
    ['an empty profile', {}],
    ['a negative height', { name: 'A', height: '-1', weight: '60', 'birth-year': '1990', gender: 'other' }],
    ['a weight written with an exponent', { name: 'A', height: '170', weight: '1e9', 'birth-year': '1990', gender: 'other' }],
    ['a name of blanks', { name: '   ', height: '170', weight: '60', 'birth-year': '1990', gender: 'other' }],
  ])('%s is refused with the wizard\'s text and nothing is called', async (_what, fields) => {
    const backend = fakeBackend({})
    const { wrapper } = await mountAt(Setup, '/setup')
    await toProfile(wrapper)
    await fill(wrapper, fields)
    expect(wrapper.find('[data-testid="setup-create"]').attributes('disabled')).toBeDefined()
    await wrapper.find('form').trigger('submit')
    expect(wrapper.find('[data-testid="setup-error"]').text()).toBe(
      "Please fill in all required fields — they're needed for VO2/kg and protocol defaults.",
    )
    expect(backend.calls).toEqual([])
  })

  it('a refused creation says so and stays on the profile step', async () => {
    fakeBackend({ create_person: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(Setup, '/setup')
    await toProfile(wrapper)
    await fill(wrapper, { name: 'A', height: '170', weight: '60', 'birth-year': '1990', gender: 'other' })
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('[data-testid="setup-error"]').text()).toBe('Failed to create profile: database is locked')
    expect(wrapper.find('h1').text()).toBe('Create Your Profile')
    expect(personsStore.persons).toEqual([])
  })

  it('once the profile exists a list that cannot be read still leads on, so no second profile is made', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    fakeBackend({ create_person: () => JSON.stringify(personJson('p1', 'A')), list_persons: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(Setup, '/setup')
    await toProfile(wrapper)
    await fill(wrapper, { name: 'A', height: '170', weight: '60', 'birth-year': '1990', gender: 'other' })
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe("You're Ready!")
    expect(warn).toHaveBeenCalledWith('Could not load persons:', 'database is locked')
  })
})
