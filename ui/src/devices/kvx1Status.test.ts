import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { i18n } from '../ground/locale'
import { fakeBackend } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from './deviceState'
import { KVX1_POLL_MS, kvx1Label, kvx1Tone, kvx1Tooltip, type Kvx1Reading } from './kvx1Status'
import Kvx1StatusBadge from './Kvx1StatusBadge.vue'

enableAutoUnmount(afterEach)

const status = (flags: number, fwState: number, warmupPct = 40): Kvx1Reading => ({ warmupPct, flags, fwState })
const label = (s: Kvx1Reading) => {
  const { key, params } = kvx1Label(s)
  return params ? i18n.global.t(key, params) : i18n.global.t(key)
}

describe('KVX-1 badge reading', () => {
  it.each([
    [0x05, 1, 'Sensor Error', 'danger'],
    [0x04, 0, 'Sensor Error', 'danger'],
    [0x03, 1, 'Calibrating', 'warning'],
    [0x01, 1, 'Warmup 40%', 'warning'],
    [0x00, 1, 'Streaming', 'success'],
    [0x00, 2, 'Calibrating', 'neutral'],
    [0x00, 0, 'Ready', 'neutral'],
    [0x08, 3, 'Ready', 'neutral'],
  ])('flags %i and fw_state %i: "%s", %s', (flags, fw, text, tone) => {
    expect(label(status(flags, fw))).toBe(text)
    expect(kvx1Tone(status(flags, fw))).toBe(tone)
  })

  it('tooltip: lower-case hexadecimal flags without leading zeros', () => {
    expect(kvx1Tooltip(status(0x1a, 2, 55))).toBe('KVX-1 warmup=55% flags=0x1a fw_state=2')
    expect(kvx1Tooltip(status(0, 0, 0))).toBe('KVX-1 warmup=0% flags=0x0 fw_state=0')
  })
})

describe('KVX-1 badge', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    Object.assign(deviceState, createDeviceState())
  })
  afterEach(() => vi.useRealTimers())

  it('polls every 1.5 s while a KVX-1 is connected, follows its states and hides without a status', async () => {
    let answer: unknown = null
    const fake = fakeBackend({ get_kvx1_sensor_status: () => answer })
    const polls = () => fake.names().filter((n) => n === 'get_kvx1_sensor_status').length
    const wrapper = mount(Kvx1StatusBadge, { global: { plugins: [i18n] } })
    await flushPromises()
    // No KVX-1: no call, nothing shown.
    expect(polls()).toBe(0)
    expect(wrapper.find('[data-testid="kvx1-badge"]').exists()).toBe(false)

    deviceState.spiroDeviceType = 'Kvx1'
    await vi.advanceTimersByTimeAsync(KVX1_POLL_MS)
    expect(polls()).toBe(1)
    expect(wrapper.find('[data-testid="kvx1-badge"]').exists()).toBe(false)

    answer = { warmupPct: 40, flags: 1, fwState: 0, calStateBits: 0, secSinceFrc: null, o2DriftMpct: 0, breathMode: null }
    await vi.advanceTimersByTimeAsync(KVX1_POLL_MS)
    expect(wrapper.find('[data-testid="kvx1-badge"]').text()).toBe('KVX-1 · Warmup 40%')

    answer = { warmupPct: 100, flags: 0, fwState: 1 }
    await vi.advanceTimersByTimeAsync(KVX1_POLL_MS)
    expect(wrapper.find('[data-testid="kvx1-badge"]').text()).toBe('KVX-1 · Streaming')
    expect(wrapper.find('[data-testid="kvx1-badge"]').attributes('data-tone')).toBe('success')

    fake.calls.length = 0
    answer = undefined
    const failing = fakeBackend({ get_kvx1_sensor_status: () => { throw 'busy' } })
    await vi.advanceTimersByTimeAsync(KVX1_POLL_MS)
    expect(failing.names()).toEqual(['get_kvx1_sensor_status'])
    expect(wrapper.find('[data-testid="kvx1-badge"]').exists()).toBe(false)

    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(KVX1_POLL_MS * 4)
    expect(failing.names()).toHaveLength(1)
  })
})
