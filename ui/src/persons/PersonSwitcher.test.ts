import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { toastState } from '../ground/toast'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import PersonSwitcher from './PersonSwitcher.vue'
import { personsStore, type Person } from './personsStore'

enableAutoUnmount(afterEach)

const XSS = '<img src=x onerror=alert(1)>'

function persons(...list: Person[]) {
  personsStore.persons = list
  personsStore.activePerson = list.find((p) => p.isActive) ?? null
}

beforeEach(() => {
  toastState.toasts = []
  persons()
})
afterEach(() => {
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

describe('the person switcher', () => {
  it('without persons shows "No person selected" with an empty dot, and the list says "No persons added"', async () => {
    fakeBackend({})
    const { wrapper } = await mountAt(PersonSwitcher, '/')
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe('No person selected')
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    expect(wrapper.find('[data-testid="person-menu"]').text()).toContain('No persons added')
    expect(wrapper.find('[data-testid="person-add"]').text()).toBe('Add Person')
    expect(wrapper.find('[data-testid="person-manage"]').text()).toBe('Manage Persons')
  })

  it('shows names as text, never as markup, and a colour dot only for a "#" and six hex digits', async () => {
    fakeBackend({})
    persons(personJson('a', XSS, { isActive: true, avatarColor: 'red' }) as Person, personJson('b', 'Bo', { avatarColor: '#10B981' }) as Person)
    const { wrapper } = await mountAt(PersonSwitcher, '/')
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe(XSS)
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    expect(wrapper.findAll('[data-testid="person-option"]').map((o) => o.text())).toEqual([XSS, 'Bo'])
    expect(document.querySelector('img')).toBeNull()
    const dots = wrapper.findAll('[data-testid="person-option"] span[style]')
    expect(dots).toHaveLength(1)
    expect(dots[0].attributes('style')).toContain('rgb(16, 185, 129)')
  })

  it('choosing another person calls set_active_person, marks it active and says so', async () => {
    const backend = fakeBackend({ set_active_person: () => null })
    persons(personJson('a', 'Ana', { isActive: true }) as Person, personJson('b', 'Bo') as Person)
    const { wrapper } = await mountAt(PersonSwitcher, '/')
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    await wrapper.find('[data-person-id="b"]').trigger('click')
    await flushPromises()
    expect(backend.calls).toEqual([['set_active_person', { personId: 'b' }]])
    expect(wrapper.find('[data-testid="person-menu"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe('Bo')
    expect(toastState.toasts.map((t) => [t.type, t.message])).toEqual([['success', 'Switched to Bo']])
  })

  it('choosing the active person only closes the list', async () => {
    const backend = fakeBackend({ set_active_person: () => null })
    persons(personJson('a', 'Ana', { isActive: true }) as Person)
    const { wrapper } = await mountAt(PersonSwitcher, '/')
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    await wrapper.find('[data-person-id="a"]').trigger('click')
    await flushPromises()
    expect(backend.calls).toEqual([])
    expect(wrapper.find('[data-testid="person-menu"]').exists()).toBe(false)
    expect(toastState.toasts).toEqual([])
  })

  it('a refused switch keeps the active person and shows the error', async () => {
    fakeBackend({ set_active_person: () => { throw 'database is locked' } })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    persons(personJson('a', 'Ana', { isActive: true }) as Person, personJson('b', 'Bo') as Person)
    const { wrapper } = await mountAt(PersonSwitcher, '/')
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    await wrapper.find('[data-person-id="b"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe('Ana')
    expect(toastState.toasts.map((t) => [t.type, t.message])).toEqual([['error', 'Could not switch profile: database is locked']])
    expect(error).toHaveBeenCalledWith('[PersonSwitcher] Failed to switch person:', 'database is locked')
  })

  it('a click elsewhere closes the list; "Manage Persons" opens the persons page', async () => {
    fakeBackend({})
    const { wrapper, router } = await mountAt(PersonSwitcher, '/')
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    document.body.click()
    await flushPromises()
    expect(wrapper.find('[data-testid="person-menu"]').exists()).toBe(false)
    await wrapper.find('[data-testid="person-switcher"]').trigger('click')
    await wrapper.find('[data-testid="person-manage"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/persons'))
  })
})
