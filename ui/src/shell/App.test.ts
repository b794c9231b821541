import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { VentaloraBridge } from '../backend/bridge'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { personsStore } from '../persons/personsStore'
import { routes } from '../router/routes'
import { LICENSE_ACCEPTED_KEY } from '../terms/licenseAcceptance'
import App from './App.vue'
import { sessionSavedState, closeSessionSaved } from '../live/sessionSaved'
import { layoutState } from '../ground/layout'
import { i18n } from '../ground/locale'

vi.mock('../devices/scan', () => ({ scanDevices: vi.fn(async () => {}), stopScanning: vi.fn() }))
const { scanDevices } = await import('../devices/scan')

type Answers = Record<string, () => Promise<unknown>>

function backend(answers: Answers) {
  const invoke = vi.fn((name: string) => (answers[name] ?? (() => Promise.reject(`Command ${name} is not available yet`)))())
  window.ventalora = { invoke, listen: () => () => {} } as unknown as VentaloraBridge
  return invoke
}

async function mountApp(path = '/') {
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(App, { global: { plugins: [router, i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const called = (invoke: ReturnType<typeof backend>) => invoke.mock.calls.map(([name]) => name)

beforeEach(() => {
  Object.assign(deviceState, createDeviceState())
  personsStore.persons = []
  personsStore.activePerson = null
  layoutState.fullscreen = false
  vi.mocked(scanDevices).mockClear()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  localStorage.clear()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('App at start', () => {
  it('with the terms accepted: no dialog, persons loaded and both availability checks made', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    const invoke = backend({
      list_persons: async () => JSON.stringify([{ id: 'a', name: 'Ana', isActive: true }]),
      check_ble_available: async () => true,
      check_ant_dongle: async () => true,
    })
    const wrapper = await mountApp()
    expect(wrapper.find('[data-testid="license-dialog"]').exists()).toBe(false)
    expect(called(invoke)).toEqual(expect.arrayContaining(['list_persons', 'check_ble_available', 'check_ant_dongle']))
    expect(deviceState.bleAvailable).toBe(true)
    expect(deviceState.antDongleAvailable).toBe(true)
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe('Ana')
    wrapper.unmount()
  })

  it.each([['true'], [''], ['{corrupt']])('any stored acceptance value (%s) counts as accepted', async (stored) => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, stored)
    backend({})
    const wrapper = await mountApp()
    expect(wrapper.find('[data-testid="license-dialog"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('a failed Bluetooth check means unavailable; a failed ANT+ check changes nothing', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    deviceState.bleAvailable = true
    deviceState.antDongleAvailable = true
    backend({})
    const wrapper = await mountApp()
    expect(deviceState.bleAvailable).toBe(false)
    expect(deviceState.antDongleAvailable).toBe(true)
    expect(wrapper.find('[data-testid="ble-indicator"]').attributes('data-available')).toBe('false')
    wrapper.unmount()
  })

  it('without accepted terms shows the dialog and checks no devices', async () => {
    const invoke = backend({ list_persons: async () => '[]' })
    const wrapper = await mountApp()
    expect(wrapper.find('[data-testid="license-dialog"]').exists()).toBe(true)
    expect(called(invoke)).toEqual(['list_persons'])
    expect(wrapper.find('[data-testid="person-switcher"]').text()).toBe('No person selected')
    wrapper.unmount()
  })
})

describe('accepting the terms', () => {
  it('needs the agreement, then stores it, checks the devices and starts the scan 500 ms later', async () => {
    const invoke = backend({ check_ble_available: async () => true, check_ant_dongle: async () => false })
    const wrapper = await mountApp()
    vi.useFakeTimers()
    const accept = wrapper.find('[data-testid="license-accept"]')
    expect(accept.attributes('disabled')).toBeDefined()
    await accept.trigger('click')
    expect(localStorage.getItem(LICENSE_ACCEPTED_KEY)).toBeNull()

    await wrapper.find('[data-testid="license-agree"]').setValue(true)
    await wrapper.find('[data-testid="license-accept"]').trigger('click')
    await flushPromises()
    expect(localStorage.getItem(LICENSE_ACCEPTED_KEY)).not.toBeNull()
    expect(wrapper.find('[data-testid="license-dialog"]').exists()).toBe(false)
    expect(called(invoke)).toEqual(expect.arrayContaining(['check_ble_available', 'check_ant_dongle']))
    expect(deviceState.bleAvailable).toBe(true)

    vi.advanceTimersByTime(499)
    expect(scanDevices).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(scanDevices).toHaveBeenCalledTimes(1)
    wrapper.unmount()
  })

  it('the dialog head carries the tagline and its own fixed version label, not the program version', async () => {
    backend({})
    const wrapper = await mountApp()
    const dialog = wrapper.find('[data-testid="license-dialog"]')
    expect(dialog.find('[role="dialog"]').attributes('aria-modal')).toBe('true')
    expect(dialog.text()).toContain('Metabolic analysis for athletes and coaches')
    expect(dialog.text()).toContain('v0.1.0-alpha')
    expect(dialog.text()).not.toContain(`v${__APP_VERSION__}`)
    wrapper.unmount()
  })

  it('"Read full license" swaps the summary for the full terms and back', async () => {
    backend({})
    const wrapper = await mountApp()
    const toggle = () => wrapper.find('[data-testid="license-toggle"]')
    expect(toggle().text()).toBe('Read full license')
    await toggle().trigger('click')
    expect(wrapper.find('[data-testid="license-summary"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="license-full"]').text()).toContain('9. Severability')
    expect(toggle().text()).toBe('Hide license')
    await toggle().trigger('click')
    expect(wrapper.find('[data-testid="license-summary"]').exists()).toBe(true)
    wrapper.unmount()
  })
})

describe('layout', () => {
  it('full-screen mode hides sidebar and header; Escape leaves it', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    backend({})
    const wrapper = await mountApp()
    layoutState.fullscreen = true
    await flushPromises()
    expect(wrapper.find('[data-testid="sidebar"]').exists()).toBe(false)
    expect(wrapper.find('header').exists()).toBe(false)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(layoutState.fullscreen).toBe(false)
    expect(wrapper.find('[data-testid="sidebar"]').exists()).toBe(true)
    wrapper.unmount()
  })

  it('an unknown address shows the shell with a way back to the dashboard', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    backend({})
    const router = createRouter({ history: createMemoryHistory(), routes })
    await router.push('/no/such/page')
    const wrapper = mount(App, { global: { plugins: [router, i18n] } })
    await flushPromises()
    expect(wrapper.find('[data-testid="sidebar"]').exists()).toBe(true)
    expect(wrapper.find('[data-screen="not-found"]').text()).toContain('/no/such/page')
    expect(wrapper.find('[data-screen="not-found"] a').attributes('href')).toBe('/')
    wrapper.unmount()
  })

  it('the sidebar marks the link of the current screen and shows a known update instead of the version', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    backend({})
    const router = createRouter({ history: createMemoryHistory(), routes })
    await router.push('/sessions/abc')
    const wrapper = mount(App, { global: { plugins: [router, i18n] } })
    await flushPromises()
    const current = wrapper.findAll('[data-nav]').filter((a) => a.attributes('aria-current') === 'page')
    expect(current.map((a) => a.attributes('data-nav'))).toEqual(['/sessions'])
    expect(wrapper.find('[data-testid="version"]').text()).toBe(`v${__APP_VERSION__}`)
    const { updateState } = await import('../settings/updates')
    updateState.availableVersion = '0.2.0'
    await flushPromises()
    expect(wrapper.find('[data-testid="update-available"]').text()).toBe('v0.2.0 available')
    updateState.availableVersion = null
    wrapper.unmount()
  })
})

describe('the saved dialog', () => {
  it('opens on whatever screen the user is on when a recording stops, and only then', async () => {
    localStorage.setItem(LICENSE_ACCEPTED_KEY, 'true')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    backend({
      list_persons: async () => JSON.stringify([{ id: 'a', name: 'Ana', isActive: true }]),
      check_ble_available: async () => false,
      check_ant_dongle: async () => false,
      list_sessions: async () => '[]',
    })
    const wrapper = await mountApp('/sessions')
    expect(wrapper.find('[data-testid="session-saved"]').exists()).toBe(false)
    Object.assign(sessionSavedState, { sessionId: 's1', defaultName: 'Cycling — 07:05', durationSeconds: 425, breathCount: 120, show: true })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(wrapper.find('[data-testid="session-saved"]').exists()).toBe(true)
    })
    expect((wrapper.find('[data-testid="saved-name"]').element as HTMLInputElement).value).toBe('Cycling — 07:05')
    await wrapper.find('[data-testid="saved-skip"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="session-saved"]').exists()).toBe(false)
    closeSessionSaved()
  })
})
