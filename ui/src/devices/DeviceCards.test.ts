import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { i18n } from '../ground/locale'
import { fakeBackend } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from './deviceState'
import { resetDeviceModule, stopScanning } from './scan'
import { resetVo2MasterModule, vo2masterStore } from './vo2master'
import DeviceCards from './DeviceCards.vue'
import { preloadDeferredParts } from '../dashboard/deferredParts'
import DevicePicker from './DevicePicker.vue'
import DeviceStatus from './DeviceStatus.vue'

// The cards' dialogs load as modules of their own, as after the first
// screen in the program.
beforeAll(() => preloadDeferredParts())

enableAutoUnmount(afterEach)

const mountCards = async () => {
  const wrapper = mount(DeviceCards, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const HOSTILE = '<img src=x onerror="window.__pwned=1">KVX1-<b>bold</b>'

function backend(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({
    scan_devices: () => '[]',
    check_ant_dongle: () => false,
    get_vo2master_status: () => null,
    get_kvx1_sensor_status: () => null,
    ...extra,
  })
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetVo2MasterModule()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  stopScanning()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const q = (s: string) => document.querySelector<HTMLElement>(s)
const texts = (s: string) => [...document.querySelectorAll<HTMLElement>(s)].map((e) => e.textContent!.trim())

describe('analyser card', () => {
  it.each([
    ['a KVX-1', { spiroDeviceType: 'Kvx1' }, true, false],
    ['a Calibre', { spiroDeviceType: 'Calibre' }, true, false],
    ['the demo analyser', { spiroDeviceType: 'Calibre', demoAnalyser: true }, false, false],
    ['a VO2 Master', { spiroDeviceType: 'Vo2Master' }, false, true],
  ])('with %s (%j): calibrate %s, VO2 Master settings %s', async (_, fields, calibrate, settings) => {
    backend()
    Object.assign(deviceState, { spiroConnected: true, ...fields })
    await mountCards()
    expect(q('[data-testid="calibrate-spiro"]') !== null).toBe(calibrate)
    expect(q('[data-testid="vo2master-settings"]') !== null).toBe(settings)
  })

  it('a connected VO2 Master shows its status lines and follows the status events', async () => {
    const fake = backend({
      get_vo2master_status: () => ({
        calibrationStatus: 'calibrating', deviceState: 'calibrate_tank', firmwareVersion: '2.4.1',
        lastMessage: { code: 14, severity: 'fatal', text: 'x' }, venturiCode: 1, maskCode: 3, venturiEcho: 4, maskEcho: 7,
        reportingModeEcho: 1, referenceIssues: [], droppedFrameCount: 3,
      }),
    })
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Vo2Master' })
    await mountCards()
    expect(q('[data-testid="vo2master-calibration"]')!.textContent!.trim()).toBe('Tank calibration running · Tank calibration')
    expect(q('[data-testid="vo2master-calibration"]')!.dataset.calibration).toBe('calibrating')
    expect(q('[data-testid="vo2master-firmware"]')!.textContent!.trim()).toBe('2.4.1')
    expect(q('[data-testid="vo2master-message"]')!.textContent!.trim()).toBe('Failed to communicate with CO2 sensor. Send unit in for service.')
    expect(q('[data-testid="vo2master-message"]')!.className).toContain('text-danger')
    expect(texts('[data-testid="vo2master-mismatch"]')).toEqual(['Venturi: device Resting (R), app CPET', 'Mask: device code 7, app Medium'])
    expect(q('[data-testid="vo2master-dropped"]')!.textContent!.trim()).toBe('3 notifications dropped (length/range)')

    fake.emit('vo2master-status', { calibrationStatus: 'valid', deviceState: 'unknown_9', firmwareVersion: null, lastMessage: { code: 100, severity: 'recalibrating', text: 'No calibration message.' } })
    await flushPromises()
    expect(q('[data-testid="vo2master-calibration"]')!.textContent!.trim()).toBe('Tank calibration valid · Unknown state')
    expect(q('[data-testid="vo2master-firmware"]')!.textContent!.trim()).toBe('Firmware unknown')
    expect(q('[data-testid="vo2master-message"]')!.className).toContain('text-warning')
    expect(q('[data-testid="vo2master-message"]')!.textContent!.trim()).toBe('No calibration message.')
    expect(q('[data-testid="vo2master-mismatch"]')).toBeNull()
    fake.emit('vo2master-status', null)
    await flushPromises()
    expect(q('[data-testid="vo2master-status"]')).toBeNull()
  })
})

describe('VO2 Master settings dialog', () => {
  async function open(stored: () => unknown, save: (args: Record<string, unknown>) => unknown = () => null) {
    const fake = backend({ get_vo2master_settings: stored, update_vo2master_settings: save })
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Vo2Master' })
    await mountCards()
    q('[data-testid="vo2master-settings"]')!.click()
    await flushPromises()
    return fake
  }
  const chosen = () => texts('[data-testid="vo2master-dialog"] [aria-pressed="true"]')

  it.each([
    [{ venturi: 'large', mask: 'small' }, ['CPET', 'Small']],
    [{ venturi: 'resting', mask: 'petite' }, ['Resting (R)', 'Petite']],
    [{ venturi: 'extra_large', mask: 'large' }, ['CPET', 'Large']],
  ])('stored %j opens with %j chosen', async (stored, shown) => {
    await open(() => stored)
    expect(chosen()).toEqual(shown)
  })

  it('a stored venturi "large" is saved as "medium" on Apply, and the dialog closes', async () => {
    const fake = await open(() => ({ venturi: 'large', mask: 'x_small' }))
    q('[data-testid="vo2master-apply"]')!.click()
    await flushPromises()
    expect(fake.calls.at(-1)).toEqual(['update_vo2master_settings', { venturi: 'medium', mask: 'x_small' }])
    expect(q('[data-testid="vo2master-dialog"]')).toBeNull()
  })

  it('a failed load opens with CPET and Medium; a failed save stays open with the back end\'s text', async () => {
    const fake = await open(() => { throw 'database locked' }, () => { throw 'Failed to save VO2 Master settings: disk full' })
    expect(chosen()).toEqual(['CPET', 'Medium'])
    q('[data-mask="large"]')!.click()
    q('[data-venturi="resting"]')!.click()
    await flushPromises()
    q('[data-testid="vo2master-apply"]')!.click()
    await flushPromises()
    expect(fake.calls.at(-1)).toEqual(['update_vo2master_settings', { venturi: 'resting', mask: 'large' }])
    expect(q('[data-testid="vo2master-save-error"]')!.textContent!.trim()).toBe(
      'Could not save the settings: Failed to save VO2 Master settings: disk full')
    expect((q('[data-testid="vo2master-apply"]') as HTMLButtonElement).disabled).toBe(false)
  })
})

describe('power card', () => {
  it.each([
    ['debug on, a real power meter', { bleDebugEnabled: true, powerConnected: true }, true],
    ['debug off', { bleDebugEnabled: false, powerConnected: true }, false],
    ['debug on, the demo meter', { bleDebugEnabled: true, powerConnected: true, demoPower: true }, false],
    ['debug on, nothing connected', { bleDebugEnabled: true }, false],
  ])('diagnostic button with %s: %s', async (_, fields, shown) => {
    backend()
    Object.assign(deviceState, fields)
    await mountCards()
    expect(q('[data-testid="power-diagnostic-open"]') !== null).toBe(shown)
  })

  it('the diagnostic shows its text, and a failed export its error in the footer', async () => {
    backend({
      debug_power_device: () => 'Services:\n  0x1818  Cycling Power',
      export_ble_log: () => { throw 'Could not locate Downloads folder: none' },
    })
    Object.assign(deviceState, { bleDebugEnabled: true, powerConnected: true })
    await mountCards()
    q('[data-testid="power-diagnostic-open"]')!.click()
    await flushPromises()
    expect(q('[data-testid="diagnostic-text"]')!.textContent).toBe('Services:\n  0x1818  Cycling Power')
    expect(q('[data-testid="diagnostic-footer"]')!.textContent!.trim()).toMatch(/^Pedal the trainer/)
    q('[data-testid="diagnostic-export"]')!.click()
    await flushPromises()
    expect(q('[data-testid="diagnostic-footer"]')!.textContent!.trim()).toBe('Error: Could not locate Downloads folder: none')
  })

  it('a diagnostic that fails shows "Error: …" as its text', async () => {
    backend({ debug_power_device: () => { throw 'No power device connected.' } })
    Object.assign(deviceState, { bleDebugEnabled: true, powerConnected: true })
    await mountCards()
    q('[data-testid="power-diagnostic-open"]')!.click()
    await flushPromises()
    expect(q('[data-testid="diagnostic-text"]')!.textContent).toBe('Error: No power device connected.')
  })
})

describe('device names of any content are shown as text', () => {
  it('on the cards, in the picker and in the header', async () => {
    backend()
    Object.assign(deviceState, {
      hrConnected: true, hrDeviceName: HOSTILE, powerConnected: true, powerDeviceName: HOSTILE,
      availableDevices: [{ id: 'X', name: HOSTILE, deviceType: 'Kvx1', rssi: -40 }],
    })
    await mountCards()
    mount(DevicePicker, { props: { kind: 'spiro' }, global: { plugins: [i18n] }, attachTo: document.body })
    mount(DeviceStatus, { global: { plugins: [i18n] }, attachTo: document.body })
    await flushPromises()
    expect(document.querySelector('img')).toBeNull()
    expect(document.querySelector('b')).toBeNull()
    expect(document.body.textContent).toContain(HOSTILE)
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined()
  })
})

describe('selection dialog', () => {
  const offered = [
    { id: 'K', name: 'KVX1-1', deviceType: 'Kvx1', rssi: -50 },
    { id: 'V', name: 'VO2 Master 1', deviceType: 'vo2master', rssi: -55 },
    { id: 'C', name: 'CALIBRE-1', deviceType: 'Calibre', rssi: null },
    { id: 'H', name: 'Strap', deviceType: 'HeartRate', rssi: -60 },
    { id: 'demo-spiro', name: 'Demo VO2 Analyzer', deviceType: 'Calibre', rssi: -30, isDemo: true },
  ]
  it.each([
    ['spiro', ['CALIBRE-1', 'VO2 Master 1-55 dBm', 'KVX1-1-50 dBm'], ['Demo VO2 Analyzer'], false],
    ['hr', ['Strap-60 dBm'], [], false],
    ['power', [], [], true],
  ] as const)('for %s lists %j, demo %j', async (kind, real, demo, none) => {
    backend()
    deviceState.availableDevices = offered
    mount(DevicePicker, { props: { kind }, global: { plugins: [i18n] }, attachTo: document.body })
    await flushPromises()
    const rows = (section: string) => [...document.querySelectorAll(`${section} button`)].map((b) => b.textContent!.replace(/\s+/g, ''))
    const bluetooth = [...document.querySelectorAll('[data-testid="device-picker"] section:not([data-testid])')]
    expect(bluetooth.flatMap((s) => [...s.querySelectorAll('button')].map((b) => b.textContent!.replace(/\s+/g, '')))).toEqual(real.map((r) => r.replace(/\s+/g, '')))
    expect(rows('[data-testid="picker-demo"]')).toEqual(demo.map((r) => r.replace(/\s+/g, '')))
    expect(q('[data-testid="no-devices"]')?.textContent?.trim() ?? null).toBe(none ? 'No devices found. Make sure your device is turned on.' : null)
  })
})
