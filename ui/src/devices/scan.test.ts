import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDeviceState, deviceState } from './deviceState'
import { fakeBackend } from '../testing/fakeBackend'
import {
  connectDevice,
  disconnectDevice,
  logDevice,
  resetDeviceModule,
  scanDevices,
  stopScanning,
} from './scan'
import { setDemoModeEnabled } from './deviceSettings'
import { antLinks, connectAnt, resetAntLinks } from './ant'

const STRAP = { id: 'AA:BB', name: 'Strap', deviceType: 'HeartRate', rssi: -60 }
const KVX = { id: 'CC:DD:EE:FF:00', name: 'KVX1-0042', deviceType: 'Kvx1', rssi: -50 }
const METER = { id: 'PM', name: 'Meter', deviceType: 'CyclingPower', rssi: null }

function noAdapter(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({
    scan_devices: () => { throw 'Bluetooth adapter not found' },
    check_ant_dongle: () => false,
    start_demo_device: () => true,
    stop_demo_device: () => null,
    stop_demo_all: () => null,
    ...extra,
  })
}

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

describe('scan loop', () => {
  it('with demo mode and no adapter: a failed scan, the three demo entries, no error; each turn tries again', async () => {
    const fake = noAdapter()
    await scanDevices()
    expect(deviceState.availableDevices.map((d) => d.id)).toEqual(['demo-spiro', 'demo-hr', 'demo-power'])
    expect(deviceState.availableDevices.every((d) => d.isDemo)).toBe(true)
    expect(deviceState.scanError).toBeNull()
    expect(deviceState.bleAvailable).toBe(false)
    expect(deviceState.bleLog[0]).toMatch(/\] Bluetooth not available: Bluetooth adapter not found$/)
    const logged = deviceState.bleLog.length
    await vi.advanceTimersByTimeAsync(12_000)
    expect(fake.names().filter((n) => n === 'scan_devices')).toHaveLength(4)
    // The quiet turns log nothing.
    expect(deviceState.bleLog).toHaveLength(logged)
  })

  it('with demo mode off, no adapter and no ANT+ stick: tells to enable demo devices', async () => {
    deviceState.demoModeEnabled = false
    noAdapter()
    await scanDevices()
    expect(deviceState.availableDevices).toEqual([])
    expect(deviceState.scanError).toBe('Bluetooth not available. Enable Demo Devices in Settings to test without hardware.')
  })

  it('with every demo device connected and no adapter: points at the demo devices', async () => {
    Object.assign(deviceState, { demoAnalyser: true, demoHr: true, demoPower: true })
    noAdapter()
    await scanDevices()
    expect(deviceState.scanError).toBe('Bluetooth not available. Demo devices are shown above.')
  })

  it('logs what a scan found, connects the first analyser, strap and power device, and rescans quietly every 4 s', async () => {
    const fake = fakeBackend({
      scan_devices: () => JSON.stringify([STRAP, KVX, METER]),
      check_ant_dongle: () => false,
      connect_device: ({ deviceId }) => JSON.stringify({ ...[STRAP, KVX, METER].find((d) => d.id === deviceId), serialNumber: 'SN1', battery: 80, hasFtms: true }),
    })
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    const log = deviceState.bleLog.map((l) => l.replace(/^\[[^\]]*\] /, ''))
    expect(log).toContain('Scan complete: 3 BLE device(s) found')
    expect(log).toContain('  → Meter (nulldBm) [CyclingPower]')
    expect(log).toContain('Auto-connecting VO2: KVX1-0042')
    expect(log).toContain('Auto-connecting HR: Strap')
    expect(log).toContain('Auto-connecting Power: Meter')
    expect(log).toContain('Smart trainer detected — FTMS ERG mode available')
    expect(deviceState).toMatchObject({ spiroConnected: true, spiroDeviceType: 'Kvx1', spiroSerial: 'SN1', spiroBattery: 80, hrConnected: true, powerConnected: true, ftmsAvailable: true })
    expect(deviceState.availableDevices.map((d) => d.id)).toEqual(['demo-spiro', 'demo-hr', 'demo-power'])
    const scans = () => fake.names().filter((n) => n === 'scan_devices').length
    await vi.advanceTimersByTimeAsync(8000)
    expect(scans()).toBe(3)
    stopScanning()
    await vi.advanceTimersByTimeAsync(8000)
    expect(scans()).toBe(3)
  })

  it('after a device chosen by hand, later scans connect nothing by themselves', async () => {
    const fake = fakeBackend({
      scan_devices: () => JSON.stringify([STRAP]),
      check_ant_dongle: () => false,
      start_demo_device: () => true,
    })
    await connectDevice('demo-spiro', 'Calibre')
    await scanDevices()
    expect(fake.names()).not.toContain('connect_device')
  })

  it('starts an ANT+ search when a stick is there and lists what it found', async () => {
    noAdapter({
      check_ant_dongle: () => true,
      scan_ant_devices: () => JSON.stringify([{ deviceId: 4321, deviceType: 11, deviceTypeName: 'Power', transmissionType: 5, manufacturerName: 'Maker' }]),
    })
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    const log = deviceState.bleLog.map((l) => l.replace(/^\[[^\]]*\] /, ''))
    expect(log).toContain('ANT+ USB dongle detected — scanning...')
    expect(log).toContain('ANT+ scan: 1 device(s) found')
    expect(log).toContain('  → Power #4321 (Maker)')
    expect(deviceState.antScanning).toBe(false)
    expect(deviceState.scanError).toBeNull()
  })
})

describe('connecting', () => {
  it.each([
    ['demo-spiro', { demoAnalyser: true, spiroConnected: true, spiroDeviceType: 'Calibre', spiroSerial: 'DEMO-0001', spiroBattery: 100 }, 'Demo VO2 Analyzer connected', 'calibre'],
    ['demo-hr', { demoHr: true, hrConnected: true, hrDeviceName: 'Demo HR Monitor' }, 'Demo HR Monitor connected', 'heart_rate'],
    ['demo-power', { demoPower: true, powerConnected: true, powerDeviceName: 'Demo Power Meter' }, 'Demo Power Meter connected', 'cycling_power'],
  ])('connects and disconnects %s', async (id, fields, line, type) => {
    const fake = noAdapter()
    await scanDevices()
    await connectDevice(id, 'x')
    expect(fake.calls.find(([n]) => n === 'start_demo_device')![1]).toEqual({ deviceType: type })
    expect(deviceState).toMatchObject(fields)
    expect(deviceState.bleLog[0]).toMatch(new RegExp(`${line}$`))
    expect(deviceState.availableDevices.map((d) => d.id)).not.toContain(id)
    await disconnectDevice(id)
    for (const key of Object.keys(fields)) expect(deviceState[key as keyof typeof deviceState]).toBe(createDeviceState()[key as keyof typeof deviceState])
    expect(fake.calls.at(-1)).toEqual(['stop_demo_device', { deviceType: type }])
    // The next scan offers it again.
    await vi.advanceTimersByTimeAsync(4000)
    expect(deviceState.availableDevices.map((d) => d.id)).toContain(id)
  })

  it('shows a refused demo device', async () => {
    noAdapter({ start_demo_device: () => { throw 'busy' } })
    await connectDevice('demo-hr', 'HeartRate')
    expect(deviceState.scanError).toBe('Demo failed: busy')
    expect(deviceState.isConnecting).toBe(false)
    expect(deviceState.hrConnected).toBe(false)
  })

  it('shows a failed connect and keeps a battery a later connect does not report', async () => {
    let fail = true
    fakeBackend({
      connect_device: () => {
        if (fail) throw 'Device not found'
        return JSON.stringify({ id: KVX.id, name: 'KVX1', serialNumber: null, battery: null })
      },
    })
    await connectDevice(KVX.id, 'Kvx1')
    expect(deviceState.scanError).toBe('Connection failed: Device not found')
    expect(deviceState.bleLog[0]).toMatch(/Connection FAILED: Device not found$/)
    fail = false
    deviceState.spiroBattery = 55
    await connectDevice(KVX.id, 'Kvx1')
    expect(deviceState).toMatchObject({ spiroConnected: true, spiroBattery: 55, spiroSerial: null })
    expect(deviceState.bleLog[0]).toMatch(/Serial: unknown, Battery: unknown%$/)
  })

  it('switching demo mode off stops every demo device and clears the analyser', async () => {
    const fake = noAdapter()
    await connectDevice('demo-spiro', 'Calibre')
    setDemoModeEnabled(false)
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.names()).toContain('stop_demo_all')
    expect(deviceState).toMatchObject({ demoAnalyser: false, spiroConnected: false, spiroBattery: null })
    expect(localStorage.getItem('ventalora.demoModeEnabled')).toBe('false')
  })

  it.each([
    ['No ANT+ dongle available', 'ANT+ failed: No ANT+ dongle available.'],
    ['LIBUSB_ERROR_ACCESS: Access denied', 'ANT+ failed: LIBUSB_ERROR_ACCESS: Access denied. Try unplugging and re-inserting the USB stick.'],
  ])('an ANT+ connect failing with "%s" is shown, and cleared after 10 s', async (error, shown) => {
    noAdapter({ connect_ant: () => { throw error } })
    await connectAnt(true, false)
    expect(deviceState.scanError).toBe(shown)
    expect(deviceState.powerConnected).toBe(false)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(deviceState.scanError).toBeNull()
  })

  it('an ANT+ connect that does not answer in 15 s times out', async () => {
    noAdapter({ connect_ant: () => new Promise(() => {}) })
    const connecting = connectAnt(false, true)
    await vi.advanceTimersByTimeAsync(15_000)
    await connecting
    expect(deviceState.scanError).toBe('ANT+ failed: Connection timed out. Try unplugging and re-inserting the USB stick.')
    expect(deviceState.hrConnected).toBe(false)
    expect(deviceState.isConnecting).toBe(false)
  })
})

describe('device log', () => {
  it.each([
    [1, 1, 'line 1', 'line 1'],
    [50, 50, 'line 50', 'line 1'],
    [51, 50, 'line 51', 'line 2'],
    [120, 50, 'line 120', 'line 71'],
  ])('after %i lines it holds %i, newest "%s" first, oldest "%s" last', (written, held, newest, oldest) => {
    for (let i = 1; i <= written; i++) logDevice(`line ${i}`)
    expect(deviceState.bleLog).toHaveLength(held)
    expect(deviceState.bleLog[0]).toMatch(new RegExp(`^\\[[^\\]]+\\] ${newest}$`))
    expect(deviceState.bleLog.at(-1)).toMatch(new RegExp(`\\] ${oldest}$`))
  })
})

describe('scan loop: failures and overlap', () => {
  it('a failed scan does not end the loop: the next turn scans again and offers what the adapter now lists', async () => {
    let adapter = false
    const fake = noAdapter({ scan_devices: () => { if (!adapter) throw 'No Bluetooth adapter found. Please turn on Bluetooth.'; return JSON.stringify([STRAP]) } })
    deviceState.demoModeEnabled = false
    await scanDevices()
    expect(deviceState.scanError).toBe('Bluetooth not available. Enable Demo Devices in Settings to test without hardware.')
    adapter = true
    await vi.advanceTimersByTimeAsync(4000)
    expect(fake.names().filter((n) => n === 'scan_devices')).toHaveLength(2)
    expect(deviceState.availableDevices.map((d) => d.id)).toEqual([STRAP.id])
    expect(deviceState).toMatchObject({ bleAvailable: true, scanError: null })
  })

  it('starts no scan while the previous one still runs, and goes on once it has answered', async () => {
    const pending: ((list: string) => void)[] = []
    const fake = fakeBackend({
      check_ant_dongle: () => false,
      scan_devices: () => new Promise<string>((resolve) => pending.push(resolve)),
    })
    const scans = () => fake.names().filter((n) => n === 'scan_devices').length
    const first = scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    pending.shift()!('[]')
    await first
    // The first turn's scan hangs (say, behind a calibration): the next turns do not pile up behind it.
    await vi.advanceTimersByTimeAsync(4000)
    expect(scans()).toBe(2)
    await vi.advanceTimersByTimeAsync(20_000)
    expect(scans()).toBe(2)
    // A scan asked for meanwhile (a picker opened) waits for it instead of doubling it.
    const again = scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    expect(scans()).toBe(2)
    pending.shift()!(JSON.stringify([STRAP]))
    await vi.advanceTimersByTimeAsync(0)
    expect(scans()).toBe(3)
    pending.shift()!(JSON.stringify([STRAP, METER]))
    await again
    expect(deviceState.availableDevices.map((d) => d.id)).toContain(METER.id)
    await vi.advanceTimersByTimeAsync(4000)
    expect(scans()).toBe(4)
  })
})

describe('scan loop and sessions', () => {
  it('a scan that waited behind the ANT+ check while a session started neither scans nor starts the loop', async () => {
    let answerCheck: (present: boolean) => void = () => {}
    const fake = fakeBackend({
      check_ant_dongle: () => new Promise<boolean>((resolve) => (answerCheck = resolve)),
      scan_devices: () => '[]',
    })
    const waiting = scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    stopScanning() // a preview starts
    answerCheck(false)
    await waiting
    await vi.advanceTimersByTimeAsync(12_000)
    expect(fake.names().filter((n) => n === 'scan_devices')).toEqual([])
  })
})

describe('one device per kind on the cards', () => {
  it.each([
    ['the demo strap', false, { demoHr: true, hrConnected: true, hrDeviceName: 'Demo HR Monitor' }],
    ['an ANT+ strap', true, {}],
    ['a lost strap', false, { hrLost: 'HRM-Pro 7731' }],
  ])('a Bluetooth strap takes the card from %s, which the back end let go', async (_, ant, before) => {
    noAdapter({ connect_device: () => JSON.stringify({ id: STRAP.id, name: 'Strap' }), connect_ant: () => null })
    if (ant) await connectAnt(false, true)
    Object.assign(deviceState, before)
    await connectDevice(STRAP.id, 'HeartRate')
    expect(deviceState).toMatchObject({ hrConnected: true, hrDeviceName: 'Strap', hrDeviceId: STRAP.id, demoHr: false, hrLost: null })
    expect(antLinks.hr.state).toBe('idle')
  })

  it('the demo power meter takes the card from a trainer and its ERG', async () => {
    noAdapter()
    Object.assign(deviceState, { powerConnected: true, powerDeviceName: 'Trainer', powerDeviceId: 'TR:01', ftmsAvailable: true })
    await connectDevice('demo-power', 'CyclingPower')
    expect(deviceState).toMatchObject({ demoPower: true, powerDeviceName: 'Demo Power Meter', powerDeviceId: null, ftmsAvailable: false })
  })
})

describe('what a scan offers', () => {
  const TRAINER = { id: 'TR', name: 'Trainer', deviceType: 'CyclingPower', rssi: -70, hasFtms: true }
  it.each([
    ['demo on, nothing connected', true, {}, [STRAP, KVX], ['demo-spiro', 'demo-hr', 'demo-power', STRAP.id, KVX.id]],
    ['demo on, demo analyser and strap connected', true, { demoAnalyser: true, demoHr: true }, [METER], ['demo-power', METER.id]],
    ['demo off', false, {}, [KVX, STRAP, TRAINER], [KVX.id, STRAP.id, TRAINER.id]],
    ['demo off, nothing around', false, {}, [], []],
  ])('%s', async (_, demo, connected, scanned, offered) => {
    Object.assign(deviceState, { demoModeEnabled: demo, ...connected })
    resetDeviceModule()
    // A hand-made choice keeps the automatic connection out of this table.
    await connectDevice('demo-x', 'x')
    fakeBackend({ check_ant_dongle: () => false, scan_devices: () => JSON.stringify(scanned) })
    await scanDevices()
    expect(deviceState.availableDevices.map((d) => d.id)).toEqual(offered)
    expect(deviceState.scanError).toBeNull()
  })
})

describe('automatic connection', () => {
  const TRAINER = { id: 'TR', name: 'Trainer', deviceType: 'CyclingPower', rssi: -70, hasFtms: true }
  const CALIBRE = { id: 'CB', name: 'CALIBRE-7', deviceType: 'Calibre', rssi: -40 }
  const LOWER_HR = { id: 'HR2', name: 'Strap two', deviceType: 'heart_rate', rssi: -40 }
  it.each([
    ['first analyser, strap and plain power meter', {}, [STRAP, KVX, METER], [KVX.id, STRAP.id, METER.id]],
    ['a smart trainer is offered but never taken', {}, [TRAINER], []],
    ['a plain meter behind a trainer is taken', {}, [TRAINER, METER], [METER.id]],
    ['first analyser of any kind, lower-case heart-rate type', {}, [CALIBRE, KVX, LOWER_HR], [CALIBRE.id, LOWER_HR.id]],
    ['kinds already connected are left alone', { spiroConnected: true, hrConnected: true }, [KVX, STRAP, METER], [METER.id]],
    ['demo entries are never taken', {}, [], []],
  ])('%s', async (_, connected, scanned, expected) => {
    Object.assign(deviceState, connected)
    const fake = fakeBackend({
      check_ant_dongle: () => false,
      scan_devices: () => JSON.stringify(scanned),
      connect_device: ({ deviceId }) => JSON.stringify({ ...scanned.find((d) => d.id === deviceId), connected: true }),
    })
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    const connects = fake.calls.filter(([n]) => n === 'connect_device').map(([, a]) => a.deviceId)
    expect(connects).toEqual(expected)
    // Later turns never connect by themselves.
    await vi.advanceTimersByTimeAsync(8000)
    expect(fake.calls.filter(([n]) => n === 'connect_device')).toHaveLength(expected.length)
  })

  it('runs again after the next scanDevices when the first found nothing', async () => {
    let around: unknown[] = []
    const fake = fakeBackend({
      check_ant_dongle: () => false,
      scan_devices: () => JSON.stringify(around),
      connect_device: () => JSON.stringify(STRAP),
    })
    await scanDevices()
    around = [STRAP]
    await scanDevices()
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.calls.filter(([n]) => n === 'connect_device')).toEqual([['connect_device', { deviceId: STRAP.id, deviceType: 'HeartRate' }]])
    expect(deviceState).toMatchObject({ hrConnected: true, hrDeviceId: STRAP.id })
  })
})
