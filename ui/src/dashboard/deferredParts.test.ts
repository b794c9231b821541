// The deferred parts: one opens without the preload the program does after
// its first screen (once its module has loaded), and after the preload each
// draws in the same tick it is first shown.
import { afterEach, expect, it } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import { i18n } from '../ground/locale'
import { fakeBackend } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { stopScanning } from '../devices/scan'
import DeviceCards from '../devices/DeviceCards.vue'
import { CalibrationModal, preloadDeferredParts } from './deferredParts'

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

it('after the preload a part draws in the same tick it is first shown', async () => {
  fakeBackend({})
  await preloadDeferredParts()
  const open = ref(false)
  const Host = defineComponent(() => () => (open.value ? h(CalibrationModal, { onClose: () => {} }) : null))
  mount(Host, { global: { plugins: [i18n] }, attachTo: document.body })
  open.value = true
  await nextTick()
  expect(document.querySelector('[data-testid="calibration-modal"]')).not.toBeNull()
})
