import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { i18n } from '../ground/locale'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { resetCalibrationLog } from './calibrationLog'
import Calibration from './Calibration.vue'
import CalibrationModal from './CalibrationModal.vue'

enableAutoUnmount(afterEach)

const RESULT = JSON.stringify({ success: true, timestamp: '2026-12-17T19:00:00+00:00', o2Offset: null, co2Offset: null, flowOffset: null, error: null })

beforeEach(() => {
  vi.useFakeTimers()
  Object.assign(deviceState, createDeviceState())
  resetCalibrationLog()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const q = (s: string) => document.querySelector<HTMLElement>(s)
const shown = (s: string) => q(s)?.textContent?.trim() ?? null

/** A back end whose start_calibration answers after `seconds`, or fails with `error`. */
function calibratingFor(seconds: number, error?: string) {
  return fakeBackend({
    start_calibration: () => new Promise((resolve, reject) =>
      setTimeout(() => (error ? reject(error) : resolve(RESULT)), seconds * 1000)),
  })
}

describe('calibration page', () => {
  it.each([
    // 100/35 a second: 7 ticks before an 8-s KVX-1 answer, 30 before a 31-s Calibre one; never past 95.
    [8, 20],
    [31, 86],
    [60, 95],
  ])('a calibration of %i s stands at %i %% just before it answers, then at 100 %%', async (seconds, percent) => {
    calibratingFor(seconds)
    await mountAt(Calibration, '/calibration')
    q('[data-testid="calibration-start"]')!.click()
    await flushPromises()
    await vi.advanceTimersByTimeAsync(seconds * 1000 - 1)
    expect(shown('[data-testid="calibration-percent"]')).toBe(`${percent}%`)
    await vi.advanceTimersByTimeAsync(1)
    expect(shown('[data-testid="calibration-complete"]')).toBe('Calibration complete')
    expect(shown('[data-testid="last-calibrated"]')).toMatch(/^Last calibrated: \S/)
    q('[data-testid="calibration-again"]')!.click()
    await flushPromises()
    expect(q('[data-testid="calibration-start"]')).not.toBeNull()
  })

  it('with no analyser the error view shows the back end\'s text, and Try again makes the page usable again', async () => {
    const fake = calibratingFor(0, 'No spirometry device connected')
    await mountAt(Calibration, '/calibration')
    q('[data-testid="calibration-start"]')!.click()
    await vi.advanceTimersByTimeAsync(0)
    expect(shown('[data-testid="calibration-error"]')).toBe('No spirometry device connected')
    q('[data-testid="calibration-retry"]')!.click()
    await flushPromises()
    q('[data-testid="calibration-start"]')!.click()
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.names()).toEqual(['start_calibration', 'start_calibration'])
    // The bar's timer went with the failure.
    expect(vi.getTimerCount()).toBe(0)
  })

  it('with a VO2 Master it explains instead of offering the start', async () => {
    fakeBackend({})
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Vo2Master' })
    await mountAt(Calibration, '/calibration')
    expect(q('[data-testid="calibration-start"]')).toBeNull()
    expect(shown('[data-testid="calibration-vo2master"]')).toMatch(/^The VO2 Master \(firmware 2\.x\) is calibrated against a gas tank/)
  })

  it('leaving the page during a calibration stops the bar', async () => {
    calibratingFor(30)
    const { wrapper } = await mountAt(Calibration, '/calibration')
    q('[data-testid="calibration-start"]')!.click()
    await vi.advanceTimersByTimeAsync(3000)
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(30_000)
    expect(vi.getTimerCount()).toBe(0)
  })
})

const logged = () => deviceState.bleLog.map((l) => l.replace(/^\[[^\]]*\] /, '')).reverse()

describe('calibration in the device log', () => {
  it('the start, the back end\'s success record, and a failure in the danger wording', async () => {
    const fake = fakeBackend({
      start_calibration: () => {
        fake.emit('calibration-log', { status: 'success', timestamp: '2026-12-17T19:00:08+00:00' })
        return RESULT
      },
      calibrate_power_meter: () => { throw 'No power meter connected' },
    })
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Kvx1', powerConnected: true })
    mount(CalibrationModal, { global: { plugins: [i18n] }, attachTo: document.body })
    await flushPromises()
    q('[data-testid="calibrate-analyser"]')!.click()
    await flushPromises()
    q('[data-testid="calibration-another"]')!.click()
    await flushPromises()
    q('[data-testid="calibrate-power-meter"]')!.click()
    await flushPromises()
    expect(logged()).toEqual([
      'Calibrating VO2 analyzer...',
      'Calibration success (2026-12-17T19:00:08+00:00)',
      'Calibrating power meter...',
      'Calibration FAILED: No power meter connected',
    ])
  })
})

describe('calibration dialog', () => {
  const open = async () => {
    const wrapper = mount(CalibrationModal, { global: { plugins: [i18n] }, attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  it.each([
    ['a KVX-1 and a Bluetooth power meter', { spiroConnected: true, spiroDeviceType: 'Kvx1', spiroSerial: '0042', powerConnected: true, powerDeviceName: 'Meter' },
      ['VO₂ analyzer0042BLE', 'Power meterMeterBLE'], false, false],
    ['a Calibre without serial and an ANT+ meter', { spiroConnected: true, spiroDeviceType: 'Calibre', powerConnected: true, antPowerConnected: true },
      ['VO₂ analyzerConnectedBLE', 'Power meterConnectedANT+'], false, false],
    ['a VO2 Master', { spiroConnected: true, spiroDeviceType: 'Vo2Master' }, [], true, false],
    ['the demo analyser and the demo meter', { spiroConnected: true, spiroDeviceType: 'Calibre', demoAnalyser: true, powerConnected: true, demoPower: true }, [], false, true],
    ['nothing', {}, [], false, true],
  ])('with %s', async (_, fields, rows, note, nothing) => {
    fakeBackend({})
    Object.assign(deviceState, fields)
    await open()
    const offered = [...document.querySelectorAll('[data-testid^="calibrate-"]')].map((e) => e.textContent!.replace(/\s+/g, ''))
    expect(offered).toEqual(rows.map((r) => r.replace(/\s+/g, '')))
    expect(q('[data-testid="calibration-vo2master"]') !== null).toBe(note)
    expect(shown('[data-testid="calibration-nothing"]')).toBe(nothing ? 'No real devices connected to calibrate.' : null)
  })

  it('an analyser calibration shows its hint while it runs, then success, and offers another', async () => {
    calibratingFor(8)
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Kvx1' })
    await open()
    q('[data-testid="calibrate-analyser"]')!.click()
    await flushPromises()
    expect(shown('[data-testid="calibration-message"]')).toBe('Calibrating…')
    expect(document.body.textContent).toContain('This usually takes about 15–30 seconds.')
    expect(q('[data-testid="calibration-another"]')).toBeNull()
    await vi.advanceTimersByTimeAsync(8000)
    expect(shown('[data-testid="calibration-message"]')).toBe('VO₂ analyzer calibrated successfully.')
    q('[data-testid="calibration-another"]')!.click()
    await flushPromises()
    expect(q('[data-testid="calibrate-analyser"]')).not.toBeNull()
  })

  it.each([
    ['a refusal', () => { throw 'Not connected' }, 'Calibration failed: Not connected'],
    ['a result without success', () => JSON.stringify({ success: false, error: 'Sensor busy' }), 'Sensor busy'],
    ['a result without success or error', () => JSON.stringify({ success: false, error: null }), 'Calibration failed.'],
  ])('an analyser calibration ending in %s shows "%s"', async (_, answer, text) => {
    fakeBackend({ start_calibration: answer })
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Calibre' })
    await open()
    q('[data-testid="calibrate-analyser"]')!.click()
    await flushPromises()
    expect(q('[data-status]')!.dataset.status).toBe('error')
    expect(shown('[data-testid="calibration-message"]')).toBe(text)
    expect(q('[data-testid="calibration-another"]')).not.toBeNull()
  })

  it.each([
    ['success', () => 'Offset compensation: 512 (torque 0.0 Nm)', 'success', 'Offset compensation: 512 (torque 0.0 Nm)'],
    ['failure', () => { throw 'No power meter connected' }, 'error', 'Calibration failed: No power meter connected'],
  ])('a power-meter calibration: %s', async (_, answer, status, text) => {
    fakeBackend({ calibrate_power_meter: answer })
    Object.assign(deviceState, { powerConnected: true, powerDeviceName: 'Meter' })
    await open()
    q('[data-testid="calibrate-power-meter"]')!.click()
    await flushPromises()
    expect(q('[data-status]')!.dataset.status).toBe(status)
    expect(shown('[data-testid="calibration-message"]')).toBe(text)
  })

  it('what it offers is fixed when it opens', async () => {
    fakeBackend({})
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Kvx1' })
    await open()
    deviceState.spiroConnected = false
    await flushPromises()
    expect(q('[data-testid="calibrate-analyser"]')).not.toBeNull()
  })
})
