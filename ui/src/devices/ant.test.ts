import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDeviceState, deviceState, type AntDeviceEntry } from './deviceState'
import { fakeBackend } from '../testing/fakeBackend'
import { resetDeviceModule, scanDevices, stopScanning } from './scan'
import {
  antLinks,
  antScanStep,
  applyAntDisconnected,
  applyAntIdentity,
  connectAnt,
  resetAntLinks,
  searchAntAgain,
  startAntSearch,
} from './ant'

const METER: AntDeviceEntry = { deviceId: 4660, deviceType: 11, deviceTypeName: 'Power Meter', transmissionType: 5, manufacturerName: 'Wahoo' }
const STRAP: AntDeviceEntry = { deviceId: 77, deviceType: 120, deviceTypeName: 'Heart Rate', transmissionType: 1, manufacturerName: null }

type Answer = (args: Record<string, unknown>) => unknown

function backend(extra: Record<string, Answer> = {}) {
  return fakeBackend({
    scan_devices: () => '[]',
    check_ant_dongle: () => true,
    scan_ant_devices: () => JSON.stringify([METER, STRAP]),
    connect_ant: () => null,
    cancel_ant_connect: () => null,
    ...extra,
  })
}

const logLines = () => deviceState.bleLog.map((l) => l.replace(/^\[[^\]]*\] /, ''))
const argsOf = (fake: ReturnType<typeof backend>, name: string) => fake.calls.filter(([n]) => n === name).map(([, a]) => a)

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetAntLinks()
})

afterEach(() => {
  stopScanning()
  vi.useRealTimers()
})

describe('ANT+ search', () => {
  it('keeps the list, notes the stick and logs each device with its maker when known', async () => {
    backend()
    await startAntSearch()
    expect(deviceState.antScannedDevices).toEqual([METER, STRAP])
    expect(deviceState.antDongleAvailable).toBe(true)
    expect(deviceState.antScanning).toBe(false)
    expect(logLines().slice(0, 3).reverse()).toEqual(['ANT+ scan: 2 device(s) found', '  → Power Meter #4660 (Wahoo)', '  → Heart Rate #77'])
  })

  it('logs a failed search and ends it', async () => {
    backend({ scan_ant_devices: () => { throw 'No ANT+ dongle available' } })
    await startAntSearch()
    expect(logLines()[0]).toBe('ANT+ scan: No ANT+ dongle available')
    expect(deviceState.antScanning).toBe(false)
    expect(deviceState.antScannedDevices).toEqual([])
  })

  it.each([
    ['a stick and nothing found yet', true, {}],
    ['no stick', false, { present: false }],
    ['an earlier result', false, { scanned: [STRAP] }],
    ['a power stream', false, { link: 'power' }],
    ['a heart-rate stream', false, { link: 'hr' }],
    ['a heart-rate stream its device has renamed', false, { link: 'hr', renamed: true }],
    ['a stream that has ended', true, { link: 'hr', ended: true }],
  ] as const)('a scan with %s searches: %s', async (_, searches, setup) => {
    const s = setup as { present?: boolean; scanned?: AntDeviceEntry[]; link?: 'power' | 'hr'; renamed?: boolean; ended?: boolean }
    const fake = backend({ check_ant_dongle: () => s.present ?? true })
    if (s.link) {
      await connectAnt(s.link === 'power', s.link === 'hr')
      if (s.renamed) applyAntIdentity({ deviceType: s.link, name: 'Polar #1234' })
      if (s.ended) applyAntDisconnected(s.link)
    }
    deviceState.antScannedDevices = s.scanned ?? []
    await antScanStep()
    expect(fake.names().includes('scan_ant_devices')).toBe(searches)
    expect(logLines().includes('ANT+ USB dongle detected — scanning...')).toBe(searches)
  })

  it('a failed stick check changes nothing and does not stop the scan', async () => {
    const fake = backend({ check_ant_dongle: () => { throw 'busy' } })
    deviceState.antDongleAvailable = true
    await scanDevices()
    expect(deviceState.antDongleAvailable).toBe(true)
    expect(fake.names()).toContain('scan_devices')
    expect(fake.names()).not.toContain('scan_ant_devices')
  })
})

describe('connecting ANT+', () => {
  it.each([
    [true, false, 'Power', { antPowerConnected: true, powerConnected: true, powerDeviceName: 'ANT+ Power Meter', antPowerDeviceName: 'ANT+ Power Meter', hrConnected: false }],
    [false, true, 'HR', { hrConnected: true, hrDeviceName: 'ANT+ Heart Rate', powerConnected: false, antPowerConnected: false }],
    [true, true, 'Power + HR', { powerConnected: true, hrConnected: true, hrDeviceName: 'ANT+ Heart Rate' }],
  ])('power %s, heart rate %s: "%s"', async (wantPower, wantHr, label, fields) => {
    const fake = backend()
    await connectAnt(wantPower, wantHr)
    expect(argsOf(fake, 'connect_ant')[0]).toMatchObject({ wantPower, wantHr })
    expect(deviceState).toMatchObject({ ...fields, antDongleAvailable: true, isConnecting: false })
    expect(logLines().slice(0, 2).reverse()).toEqual([`Connecting ANT+ ${label}...`, `ANT+ ${label} connected`])
  })

  it('a second device of a streaming kind replaces the first on its card', async () => {
    const other: AntDeviceEntry = { ...METER, deviceId: 4661, manufacturerName: 'Favero' }
    const fake = backend()
    await connectAnt(true, false, METER)
    applyAntIdentity({ deviceType: 'power', name: 'Wahoo #6789' })
    await connectAnt(true, false, other)
    expect(argsOf(fake, 'connect_ant')[1]).toMatchObject({ wantPower: true, powerDeviceNumber: 4661 })
    expect(antLinks.power).toMatchObject({ state: 'streaming', deviceId: 4661, name: 'ANT+ Power Meter' })
    expect(deviceState).toMatchObject({ powerConnected: true, powerDeviceName: 'ANT+ Power Meter' })
  })

  it.each([
    ['a Bluetooth strap', { hrConnected: true, hrDeviceName: 'Polar H10', hrDeviceId: 'HR:01' }],
    ['the demo strap', { hrConnected: true, hrDeviceName: 'Demo HR Monitor', demoHr: true }],
  ])('an ANT+ strap takes the card from %s, which the back end let go', async (_, before) => {
    backend()
    Object.assign(deviceState, before, { hrLost: 'Old strap' })
    await connectAnt(false, true, STRAP)
    expect(deviceState).toMatchObject({ hrConnected: true, hrDeviceName: 'ANT+ Heart Rate', hrDeviceId: null, demoHr: false, hrLost: null })
  })

  it('opening a picker searches again, unless a search runs or there is no stick', async () => {
    const fake = backend()
    deviceState.antDongleAvailable = true
    deviceState.antScannedDevices = [STRAP]
    const first = searchAntAgain()
    void searchAntAgain()
    await first
    expect(fake.names().filter((n) => n === 'scan_ant_devices')).toHaveLength(1)
    expect(deviceState.antScannedDevices).toEqual([METER, STRAP])
    deviceState.antDongleAvailable = false
    await searchAntAgain()
    expect(fake.names().filter((n) => n === 'scan_ant_devices')).toHaveLength(1)
  })

  it("binds the chosen row's device, and a kind that already streams to its own device", async () => {
    const fake = backend()
    await connectAnt(false, true, STRAP)
    await connectAnt(true, true, METER)
    const [first, second] = argsOf(fake, 'connect_ant')
    expect(first).toMatchObject({ hrDeviceNumber: 77 })
    expect(first).not.toHaveProperty('powerDeviceNumber')
    expect(second).toMatchObject({ powerDeviceNumber: 4660, hrDeviceNumber: 77 })
    expect(antLinks.power).toMatchObject({ state: 'streaming', deviceId: 4660 })
    expect(antLinks.hr).toMatchObject({ state: 'streaming', deviceId: 77 })
  })

  it.each([
    ['Connection timed out', true],
    ['USB Timeout', true],
    ['Failed to open ANT+ dongle: Access denied', true],
    ['insufficient permissions', true],
    ['Failed to claim: busy', true],
    ['No ANT+ dongle available', false],
    ['No free ANT+ channels', false],
  ])('a connect failing with "%s" gets the hint: %s', async (error, hinted) => {
    backend({ connect_ant: () => { throw error } })
    await connectAnt(true, false, METER)
    const hint = hinted ? ' Try unplugging and re-inserting the USB stick.' : ''
    expect(deviceState.scanError).toBe(`ANT+ failed: ${error}.${hint}`)
    expect(logLines()[0]).toBe(`ANT+ connection failed: ${error}`)
    expect(antLinks.power).toMatchObject({ state: 'idle' })
    expect(deviceState).toMatchObject({ powerConnected: false, isConnecting: false })
    await vi.advanceTimersByTimeAsync(9_999)
    expect(deviceState.scanError).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(deviceState.scanError).toBeNull()
  })

  it('the error clear leaves a later error of another kind alone', async () => {
    backend({ connect_ant: () => { throw 'No ANT+ dongle available' } })
    await connectAnt(true, false)
    deviceState.scanError = 'Connection failed: Device not found'
    await vi.advanceTimersByTimeAsync(10_000)
    expect(deviceState.scanError).toBe('Connection failed: Device not found')
  })

  it('a time-out cancels the pending connect, and its late answer changes nothing', async () => {
    let answer: (value: unknown) => void = () => {}
    const fake = backend({ connect_ant: () => new Promise((resolve) => { answer = resolve }) })
    const connecting = connectAnt(false, true, STRAP)
    expect(antLinks.hr).toMatchObject({ state: 'connecting', deviceId: 77 })
    expect(deviceState.isConnecting).toBe(true)
    await vi.advanceTimersByTimeAsync(14_999)
    expect(fake.names()).not.toContain('cancel_ant_connect')
    await vi.advanceTimersByTimeAsync(1)
    await connecting
    const attempt = argsOf(fake, 'connect_ant')[0].attempt
    expect(attempt).toEqual(expect.any(Number))
    expect(argsOf(fake, 'cancel_ant_connect')).toEqual([{ attempt }])
    expect(deviceState.scanError).toBe('ANT+ failed: Connection timed out. Try unplugging and re-inserting the USB stick.')
    expect(deviceState).toMatchObject({ hrConnected: false, isConnecting: false })
    expect(antLinks.hr.state).toBe('idle')

    answer(null)
    await vi.advanceTimersByTimeAsync(0)
    expect(deviceState.hrConnected).toBe(false)
    expect(antLinks.hr.state).toBe('idle')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(deviceState.scanError).toBeNull()
  })

  it('each attempt has its own number', async () => {
    const fake = backend()
    await connectAnt(true, false)
    await connectAnt(false, true)
    const [a, b] = argsOf(fake, 'connect_ant').map((x) => x.attempt)
    expect(a).not.toBe(b)
    for (const n of [a, b]) expect(Number.isInteger(n) && (n as number) > 0 && (n as number) < 2 ** 31).toBe(true)
  })

  it('picking the streaming device again after its card was cleared shows it again, by the name it told', async () => {
    backend()
    await connectAnt(false, true, STRAP)
    applyAntIdentity({ deviceType: 'hr', name: 'Garmin #4321' })
    Object.assign(deviceState, { hrConnected: false, hrDeviceName: null })
    await connectAnt(false, true, STRAP)
    expect(deviceState).toMatchObject({ hrConnected: true, hrDeviceName: 'Garmin #4321' })
  })

  it('a kind that already streams keeps the name its device told', async () => {
    backend()
    await connectAnt(true, false, METER)
    applyAntIdentity({ deviceType: 'power', name: 'Wahoo #6789' })
    await connectAnt(true, true, STRAP)
    expect(deviceState).toMatchObject({ powerDeviceName: 'Wahoo #6789', antPowerDeviceName: 'Wahoo #6789', hrDeviceName: 'ANT+ Heart Rate' })
  })
})

describe('stream events', () => {
  it.each([
    ['power' as const, { powerDeviceName: 'Wahoo #6789', antPowerDeviceName: 'Wahoo #6789', hrDeviceName: 'ANT+ Heart Rate' }],
    ['hr' as const, { hrDeviceName: 'Wahoo #6789', powerDeviceName: 'ANT+ Power Meter' }],
  ])('an identity of %s names that card only', async (kind, fields) => {
    backend()
    await connectAnt(true, true)
    applyAntIdentity({ deviceType: kind, name: 'Wahoo #6789' })
    expect(deviceState).toMatchObject(fields)
  })

  it('an identity without a stream of its kind, or a Bluetooth device on the card, renames nothing', async () => {
    backend()
    Object.assign(deviceState, { hrConnected: true, hrDeviceName: 'Polar H10' })
    applyAntIdentity({ deviceType: 'hr', name: 'Garmin #1' })
    expect(deviceState.hrDeviceName).toBe('Polar H10')
    await connectAnt(true, false)
    Object.assign(deviceState, { powerConnected: true, powerDeviceName: 'KICKR' })
    applyAntIdentity({ deviceType: 'power', name: 'Garmin #2' })
    expect(deviceState.powerDeviceName).toBe('KICKR')
  })

  it('a stream that ends marks only itself as lost; the stick is asked again and searched anew', async () => {
    const fake = backend()
    deviceState.antScannedDevices = [STRAP]
    await connectAnt(true, true, METER)
    expect(applyAntDisconnected('power')).toBe('power')
    expect(deviceState).toMatchObject({
      antPowerConnected: false, powerConnected: false, powerDeviceName: null, antPowerDeviceName: null, powerLost: 'ANT+ Power Meter',
      hrConnected: true, hrDeviceName: 'ANT+ Heart Rate', antDongleAvailable: true,
    })
    expect(antLinks.power).toMatchObject({ state: 'ended', deviceId: 4660 })
    expect(antLinks.hr.state).toBe('streaming')
    expect(logLines()[0]).toBe('ANT+ Power disconnected')
    expect(fake.names().filter((n) => n === 'check_ant_dongle')).toHaveLength(1)
    // A device switched on since shows up without a reload.
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.names().filter((n) => n === 'scan_ant_devices')).toHaveLength(1)
    expect(deviceState.antScannedDevices).toEqual([METER, STRAP])
  })

  it('a pulled stick shows as gone once asked, and its devices with it', async () => {
    let present = true
    const fake = backend({ check_ant_dongle: () => present })
    deviceState.antScannedDevices = [METER, STRAP]
    await connectAnt(false, true)
    present = false
    applyAntDisconnected('hr')
    await vi.advanceTimersByTimeAsync(0)
    expect(deviceState).toMatchObject({ antDongleAvailable: false, antScannedDevices: [], hrConnected: false, hrLost: 'ANT+ Heart Rate' })
    expect(fake.names()).not.toContain('scan_ant_devices')
  })

  it.each([
    ['another text', 'spiro'],
    ['a kind without a stream', 'hr'],
  ])('"ant-disconnected" with %s changes nothing', async (_, payload) => {
    backend()
    await connectAnt(true, false)
    const before = JSON.stringify(deviceState)
    expect(applyAntDisconnected(payload)).toBeNull()
    expect(JSON.stringify(deviceState)).toBe(before)
  })

  it('the end of a stream leaves a Bluetooth device connected since on its card', async () => {
    backend()
    await connectAnt(false, true)
    Object.assign(deviceState, { hrConnected: true, hrDeviceName: 'Polar H10' })
    expect(applyAntDisconnected('hr')).toBeNull()
    expect(deviceState).toMatchObject({ hrConnected: true, hrDeviceName: 'Polar H10' })
    expect(antLinks.hr.state).toBe('ended')
  })
})
