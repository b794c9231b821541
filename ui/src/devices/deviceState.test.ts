import { afterEach, describe, expect, it } from 'vitest'
import { BLE_DEBUG_KEY, createDeviceState, DEMO_MODE_KEY, RAW_STREAM_KEY } from './deviceState'

afterEach(() => localStorage.clear())

describe('device switches from local storage', () => {
  it.each([
    [null, true, false, false],
    ['true', true, true, true],
    ['false', false, false, false],
    ['TRUE', true, false, false],
    ['', true, false, false],
    ['{corrupt', true, false, false],
  ])('stored %s gives demo %s, debug %s, raw stream %s', (stored, demo, debug, raw) => {
    if (stored !== null) for (const key of [DEMO_MODE_KEY, BLE_DEBUG_KEY, RAW_STREAM_KEY]) localStorage.setItem(key, stored)
    const state = createDeviceState()
    expect([state.demoModeEnabled, state.bleDebugEnabled, state.rawStreamEnabled]).toEqual([demo, debug, raw])
  })

  it('a storage that cannot be read gives the defaults', () => {
    const original = Object.getOwnPropertyDescriptor(window, 'localStorage')!
    Object.defineProperty(window, 'localStorage', { configurable: true, get: () => { throw new Error('denied') } })
    try {
      const state = createDeviceState()
      expect([state.demoModeEnabled, state.bleDebugEnabled, state.rawStreamEnabled]).toEqual([true, false, false])
    } finally {
      Object.defineProperty(window, 'localStorage', original)
    }
  })

  it('starts with nothing connected and nothing available', () => {
    const state = createDeviceState()
    expect(state).toMatchObject({
      spiroConnected: false, spiroDeviceType: null, hrConnected: false, powerConnected: false,
      bleAvailable: false, antDongleAvailable: false, availableDevices: [], bleLog: [],
    })
  })
})
