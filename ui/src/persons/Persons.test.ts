import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { toastState } from '../ground/toast'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import Persons from './Persons.vue'
import { personsStore } from './personsStore'

enableAutoUnmount(afterEach)

beforeEach(() => {
  toastState.toasts = []
  personsStore.persons = []
  personsStore.activePerson = null
})
afterEach(() => {
  document.body.innerHTML = ''
  i18n.global.locale.value = 'en'
  vi.restoreAllMocks()
})

const ana = personJson('a', 'Ana', { isActive: true, heightCm: 168.5, weightKg: 61.2, birthYear: 1990, ftpWatts: 240, avatarColor: '#10B981' })
const bo = personJson('b', '<b>Bo</b>', { avatarColor: 'not a colour', notes: '<script>x</script>' })

describe('the persons page', () => {
  it('lists every person with avatar, badge and details, as text', async () => {
    fakeBackend({ list_persons: () => JSON.stringify([ana, bo]) })
    const { wrapper } = await mountAt(Persons, '/persons')
    const rows = wrapper.findAll('[data-testid="person-row"]')
    expect(rows.map((r) => r.find('[data-testid="person-name"]').text())).toEqual(['Ana', '<b>Bo</b>'])
    expect(document.querySelector('[data-testid="person-row"] b')).toBeNull()
    expect(rows[0].find('[data-testid="person-active"]').text()).toBe('Active')
    expect(rows[1].find('[data-testid="person-active"]').exists()).toBe(false)
    expect(rows[0].find('[data-testid="person-details"]').text()).toBe('168.5 cm · 61.2 kg · born 1990 · FTP 240W')
    expect(rows[1].find('[data-testid="person-details"]').text()).toBe('No details')
    expect(rows[0].find('[data-testid="person-avatar"]').attributes('style')).toContain('rgb(16, 185, 129)')
    expect(rows[1].find('[data-testid="person-avatar"]').attributes('style')).toContain('rgb(99, 102, 241)')
    expect(rows[0].find('[data-testid="person-set-active"]').exists()).toBe(false)
    expect(rows[1].find('[data-testid="person-set-active"]').text()).toBe('Set Active')
  })

  it('in German writes the details with a decimal comma', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    fakeBackend({ list_persons: () => JSON.stringify([ana]) })
    const { wrapper } = await mountAt(Persons, '/persons')
    expect(wrapper.find('[data-testid="person-details"]').text()).toBe('168,5 cm · 61,2 kg · geb. 1990 · FTP 240W')
  })

  it('without persons says so', async () => {
    fakeBackend({ list_persons: () => '[]' })
    const { wrapper } = await mountAt(Persons, '/persons')
    expect(wrapper.find('[data-testid="persons-empty"]').text()).toBe('No persons addedAdd a person to start recording sessions')
  })

  it('a list that cannot be read shows the error in the banner', async () => {
    fakeBackend({ list_persons: () => { throw 'unable to open database file' } })
    const { wrapper } = await mountAt(Persons, '/persons')
    expect(wrapper.find('[data-testid="persons-error"]').text()).toBe('Failed to load: unable to open database file')
  })

  it('"Set Active" makes the person active, reloads and says so', async () => {
    let list = [ana, bo]
    const backend = fakeBackend({
      list_persons: () => JSON.stringify(list),
      set_active_person: () => {
        list = [{ ...ana, isActive: false }, { ...bo, isActive: true }]
        return null
      },
    })
    const { wrapper } = await mountAt(Persons, '/persons')
    await wrapper.find('[data-person-id="b"] [data-testid="person-set-active"]').trigger('click')
    await flushPromises()
    expect(backend.names()).toEqual(['list_persons', 'set_active_person', 'list_persons'])
    expect(personsStore.activePerson?.id).toBe('b')
    expect(toastState.toasts.map((t) => t.message)).toEqual(['Switched to <b>Bo</b>'])
  })

  it('a refused "Set Active" shows its error and changes nothing', async () => {
    fakeBackend({ list_persons: () => JSON.stringify([ana, bo]), set_active_person: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(Persons, '/persons')
    await wrapper.find('[data-person-id="b"] [data-testid="person-set-active"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="persons-error"]').text()).toBe('Failed to set active: database is locked')
    expect(personsStore.activePerson?.id).toBe('a')
  })

  it('deleting asks first; cancelled nothing happens; confirmed the active person goes and none is active', async () => {
    let list = [ana, bo]
    const backend = fakeBackend({
      list_persons: () => JSON.stringify(list),
      delete_person: ({ personId }) => {
        list = list.filter((p) => p.id !== personId)
        return null
      },
    })
    const { wrapper } = await mountAt(Persons, '/persons')
    await wrapper.find('[data-person-id="a"] [data-testid="person-delete"]').trigger('click')
    expect(wrapper.find('[data-testid="confirm-message"]').text()).toBe('Are you sure you want to delete this person? This cannot be undone.')
    await wrapper.find('[data-testid="confirm-cancel"]').trigger('click')
    expect(backend.names()).toEqual(['list_persons'])
    await wrapper.find('[data-person-id="a"] [data-testid="person-delete"]').trigger('click')
    await wrapper.find('[data-testid="confirm-ok"]').trigger('click')
    await flushPromises()
    expect(backend.calls.slice(1)).toEqual([['delete_person', { personId: 'a' }], ['list_persons', {}]])
    expect(wrapper.findAll('[data-testid="person-row"]').map((r) => r.attributes('data-person-id'))).toEqual(['b'])
    expect(personsStore.activePerson).toBeNull()
  })

  it('a refused delete keeps the person and shows the error', async () => {
    fakeBackend({ list_persons: () => JSON.stringify([ana]), delete_person: () => { throw 'FOREIGN KEY constraint failed' } })
    const { wrapper } = await mountAt(Persons, '/persons')
    await wrapper.find('[data-testid="person-delete"]').trigger('click')
    await wrapper.find('[data-testid="confirm-ok"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="persons-error"]').text()).toBe('Failed to delete: FOREIGN KEY constraint failed')
    expect(wrapper.findAll('[data-testid="person-row"]')).toHaveLength(1)
  })
})
