import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { fakeBackend } from '../testing/fakeBackend'
import { BLE_DEBUG_KEY, DEMO_MODE_KEY, RAW_STREAM_KEY, deviceState } from './deviceState'
import { setBleDebugEnabled, setDemoModeEnabled, setRawStreamEnabled } from './deviceSettings'

afterEach(() => localStorage.clear())

describe('device switches', () => {
  it.each([
    [setBleDebugEnabled, BLE_DEBUG_KEY, 'bleDebugEnabled'],
    [setRawStreamEnabled, RAW_STREAM_KEY, 'rawStreamEnabled'],
    [setDemoModeEnabled, DEMO_MODE_KEY, 'demoModeEnabled'],
  ] as const)('%o stores "true" and "false" under %s', (set, key, field) => {
    fakeBackend({ stop_demo_all: () => null })
    set(true)
    expect([localStorage.getItem(key), deviceState[field]]).toEqual(['true', true])
    set(false)
    expect([localStorage.getItem(key), deviceState[field]]).toEqual(['false', false])
  })

  it('switching demo devices off stops them all, also when stopping fails', async () => {
    const backend = fakeBackend({})  // stop_demo_all refused
    Object.assign(deviceState, { demoAnalyser: true, demoHr: true, demoPower: true })
    setDemoModeEnabled(false)
    await flushPromises()
    expect(backend.names()).toEqual(['stop_demo_all'])
    expect([deviceState.demoAnalyser, deviceState.demoHr, deviceState.demoPower]).toEqual([false, false, false])
  })
})
