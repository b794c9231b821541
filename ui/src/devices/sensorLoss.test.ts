import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDeviceState, deviceState } from './deviceState'
import { fakeBackend } from '../testing/fakeBackend'
import { followSensorLoss } from './sensorLoss'
import { resetDeviceModule } from './scan'
import { resetAntLinks } from './ant'

const STRAP = { hrConnected: true, hrDeviceName: 'HRM-Pro 7731', hrDeviceId: 'F0:00:00:00:00:10' }
const METER = { powerConnected: true, powerDeviceName: 'Smart Trainer X1', powerDeviceId: 'F0:00:00:00:00:30', ftmsAvailable: true }

let stop: () => void = () => {}

beforeEach(() => {
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetAntLinks()
})
afterEach(() => stop())

describe('a sensor lost while the program runs', () => {
  it.each([
    ['hr', { ...STRAP, ...METER }, { hrConnected: false, hrDeviceId: null, hrLost: 'HRM-Pro 7731', powerConnected: true }, STRAP.hrDeviceId],
    ['power', { ...STRAP, ...METER }, { powerConnected: false, powerDeviceId: null, powerLost: 'Smart Trainer X1', ftmsAvailable: false, hrConnected: true }, METER.powerDeviceId],
  ])('"device-disconnected" with "%s": its card shows it lost and the back end lets go of its record', async (kind, before, after, id) => {
    const fake = fakeBackend({ disconnect_device: () => null })
    stop = followSensorLoss()
    Object.assign(deviceState, before)
    fake.emit('device-disconnected', kind)
    await vi.waitFor(() => expect(fake.calls).toEqual([['disconnect_device', { deviceId: id }]]))
    expect(deviceState).toMatchObject(after)
    expect(deviceState.bleLog[0]).toMatch(kind === 'hr' ? /Heart-rate monitor lost: HRM-Pro 7731$/ : /Power device lost: Smart Trainer X1$/)
  })

  it.each([
    ['the analyser', 'spiro', STRAP],
    ['a kind whose card shows no Bluetooth device', 'hr', { hrConnected: true, hrDeviceName: 'Demo HR Monitor', demoHr: true }],
  ])('%s is not its matter', (_, payload, before) => {
    const fake = fakeBackend({})
    stop = followSensorLoss()
    Object.assign(deviceState, before)
    const shown = JSON.stringify(deviceState)
    fake.emit('device-disconnected', payload)
    expect(JSON.stringify(deviceState)).toBe(shown)
    expect(fake.calls).toEqual([])
  })
})
