import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { currentLocale, setLocale } from '../ground/locale'
import Settings from './Settings.vue'
import { updateState } from './updates'

afterEach(async () => {
  await setLocale('en')
  localStorage.clear()
  document.body.innerHTML = ''
})

describe('the settings page', () => {
  it('switches the language and keeps it', async () => {
    fakeBackend({})
    const { wrapper } = await mountAt(Settings, '/settings')
    expect(wrapper.find('h1').text()).toBe('Settings')
    expect(wrapper.find('[data-locale="en"]').attributes('aria-pressed')).toBe('true')
    await wrapper.find('[data-locale="de"]').trigger('click')
    await vi.waitFor(() => expect(currentLocale()).toBe('de'), { timeout: 5000 })
    await flushPromises()
    expect(localStorage.getItem('ventalora:locale')).toBe('de')
    expect(wrapper.find('h1').text()).toBe('Einstellungen')
    expect(wrapper.findAll('[data-locale]').map((b) => b.text())).toEqual(['EN', 'DE'])
  })

  it('binds each switch to its setting', async () => {
    const backend = fakeBackend({ stop_demo_all: () => null })
    updateState.autoUpdateEnabled = true
    const { wrapper } = await mountAt(Settings, '/settings')
    const boxes = () => wrapper.findAll('input[type="checkbox"]')
    expect(boxes()).toHaveLength(4)
    for (const box of boxes()) await box.setValue(!(box.element as HTMLInputElement).checked)
    await flushPromises()
    expect(
      ['ventalora.autoUpdateEnabled', 'ventalora.demoModeEnabled', 'ventalora.bleDebugEnabled', 'ventalora.recordRawStream'].map((k) =>
        localStorage.getItem(k),
      ),
    ).toEqual(['false', 'false', 'true', 'true'])
    expect(backend.names()).toEqual(['stop_demo_all'])
    expect(boxes().map((b) => (b.element as HTMLInputElement).checked)).toEqual([false, false, true, true])
  })
})
