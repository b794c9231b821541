import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDeviceState, deviceState } from './deviceState'
import { fakeBackend, vo2masterStatus } from '../testing/fakeBackend'
import { connectDevice, resetDeviceModule, scanDevices, stopScanning } from './scan'
import { releaseAnalyser, releaseHeartRate, releasePower } from './release'
import { antLinks, connectAnt, resetAntLinks } from './ant'
import { vo2masterStore, resetVo2MasterModule } from './vo2master'

const DEVICES: Record<string, { name: string; hasFtms?: boolean }> = {
  'KV:01': { name: 'KVX1-0042' },
  'HR:01': { name: 'Strap' },
  'PM:01': { name: 'Meter' },
  'TR:01': { name: 'Trainer', hasFtms: true },
}

function backend() {
  return fakeBackend({
    connect_device: ({ deviceId }) => JSON.stringify({ id: deviceId, ...DEVICES[deviceId as string], connected: true }),
    disconnect_device: () => null,
    stop_trainer_control: () => { throw 'No FTMS smart trainer connected' },
    start_demo_device: () => true,
    stop_demo_device: () => null,
    get_vo2master_status: () => null,
    connect_ant: () => null,
    disconnect_ant: () => null,
  })
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetVo2MasterModule()
  resetAntLinks()
})

afterEach(() => {
  stopScanning()
  vi.useRealTimers()
})

const sent = (fake: ReturnType<typeof backend>) =>
  fake.calls.filter(([n]) => ['disconnect_device', 'stop_trainer_control', 'stop_demo_device', 'disconnect_ant'].includes(n))

describe('Disconnect buttons let go of the device their card shows', () => {
  it('each card sends the id it connected, whatever else is connected or offered', async () => {
    const fake = backend()
    await connectDevice('KV:01', 'Kvx1')
    await connectDevice('HR:01', 'HeartRate')
    await connectDevice('PM:01', 'CyclingPower')
    // An offered analyser other than the connected one must not be the one disconnected.
    deviceState.availableDevices = [{ id: 'KV:99', name: 'KVX1-0099', deviceType: 'Kvx1', rssi: -50 }]

    await releaseHeartRate()
    expect(sent(fake)).toEqual([['disconnect_device', { deviceId: 'HR:01' }]])
    expect(deviceState).toMatchObject({ hrConnected: false, hrDeviceName: null, hrDeviceId: null, spiroConnected: true, powerConnected: true })

    await releasePower()
    expect(sent(fake).at(-1)).toEqual(['disconnect_device', { deviceId: 'PM:01' }])
    expect(deviceState).toMatchObject({ powerConnected: false, powerDeviceId: null })

    vo2masterStore.status = vo2masterStatus({ calibrationStatus: 'valid' })
    await releaseAnalyser()
    expect(sent(fake).at(-1)).toEqual(['disconnect_device', { deviceId: 'KV:01' }])
    expect(deviceState).toMatchObject({ spiroConnected: false, spiroDeviceType: null, spiroDeviceId: null, availableDevices: [] })
    expect(vo2masterStore.status).toBeNull()
    expect(sent(fake)).toHaveLength(3)
  })

  it('a trainer has its control stopped before it is let go, a refusal notwithstanding', async () => {
    const fake = backend()
    await connectDevice('TR:01', 'CyclingPower')
    expect(deviceState.ftmsAvailable).toBe(true)
    const done = releasePower()
    // The card forgets it at once.
    expect(deviceState).toMatchObject({ powerConnected: false, ftmsAvailable: false })
    await done
    expect(sent(fake)).toEqual([['stop_trainer_control', {}], ['disconnect_device', { deviceId: 'TR:01' }]])
  })

  it.each([
    ['demo-spiro', releaseAnalyser, 'calibre'],
    ['demo-hr', releaseHeartRate, 'heart_rate'],
    ['demo-power', releasePower, 'cycling_power'],
  ] as const)('%s is stopped as a demo device, with no Bluetooth disconnect', async (id, release, type) => {
    const fake = backend()
    await connectDevice(id, 'x')
    await release()
    await vi.advanceTimersByTimeAsync(0)
    expect(sent(fake)).toEqual([['stop_demo_device', { deviceType: type }]])
    expect(deviceState).toMatchObject({ spiroConnected: false, hrConnected: false, powerConnected: false })
  })

  it.each([
    ['strap', 'hr', releaseHeartRate],
    ['power meter', 'power', releasePower],
  ] as const)('an ANT+ %s has its stream closed, and nothing else is let go', async (_, kind, release) => {
    const fake = backend()
    await connectAnt(kind === 'power', kind === 'hr')
    await release()
    expect(sent(fake)).toEqual([['disconnect_ant', { deviceType: kind }]])
    expect(deviceState).toMatchObject({ hrConnected: false, powerConnected: false, antPowerConnected: false })
    expect(antLinks[kind].state).toBe('idle')
  })

  it('a refused disconnect still clears the card', async () => {
    fakeBackend({
      connect_device: () => JSON.stringify({ id: 'HR:01', name: 'Strap' }),
      disconnect_device: () => { throw 'Failed to disconnect: gone' },
    })
    await connectDevice('HR:01', 'HeartRate')
    await releaseHeartRate()
    expect(deviceState).toMatchObject({ hrConnected: false, hrDeviceId: null })
  })
})

describe('a disconnect by hand', () => {
  it.each([
    ['analyser', 'KV:01', 'Kvx1', releaseAnalyser],
    ['strap', 'HR:01', 'HeartRate', releaseHeartRate],
    ['power meter', 'PM:01', 'CyclingPower', releasePower],
  ] as const)('of the %s is not undone by the next scan', async (_, id, type, release) => {
    const fake = fakeBackend({
      check_ant_dongle: () => false,
      scan_devices: () => JSON.stringify([{ id, name: DEVICES[id].name, deviceType: type, rssi: -50 }]),
      connect_device: ({ deviceId }) => JSON.stringify({ id: deviceId, ...DEVICES[deviceId as string], connected: true }),
      disconnect_device: () => null,
    })
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.calls.filter(([n]) => n === 'connect_device')).toHaveLength(1)
    await release()
    // Opening a selection dialog scans again.
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.calls.filter(([n]) => n === 'connect_device')).toHaveLength(1)
  })
})
