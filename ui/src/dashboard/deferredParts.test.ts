// Without the preload the program does after its first screen: a deferred
// part still opens, once its module has loaded.
import { afterEach, expect, it } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { i18n } from '../frame/locale'
import { fakeBackend } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { stopScanning } from '../devices/scan'
import DeviceCards from '../devices/DeviceCards.vue'

enableAutoUnmount(afterEach)

afterEach(() => {
  stopScanning()
  document.body.innerHTML = ''
})

it('the device picker opens on its first use although nothing loaded it before', async () => {
  fakeBackend({ scan_devices: () => '[]', check_ant_dongle: () => false })
  Object.assign(deviceState, createDeviceState())
  mount(DeviceCards, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  document.querySelector<HTMLElement>('[data-testid="select-hr"]')!.click()
  await expect.poll(() => document.querySelector('[data-testid="device-picker"]')?.textContent ?? '').toContain('Select Heart Rate Monitor')
})
