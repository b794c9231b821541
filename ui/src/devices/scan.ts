// The device module: one verbose scan, then a quiet scan every 4 s; the
// automatic connection of the first real analyser, strap and power meter a
// scan finds; connecting and disconnecting real and demo devices; and the
// device log of at most 50 lines. Failures go into the device state and the
// log, never to the caller.
//
// The loop never starts a scan while the previous one still runs (a scan
// waits in the back end behind a connect or a calibration), and a failed scan
// is simply tried again at the loop's next turn. A smart trainer (a power
// device offering the Fitness Machine service) is offered but never connected
// by itself: taking control of a trainer is the user's choice.
import { invokeCommand } from '../backend/door'
import type { DeviceInfo } from '../backend/deviceRecords'
import { deviceState, type DeviceEntry } from './deviceState'
import { antScanStep, clearOtherSources } from './ant'
import { hasUserConnected, logDevice, markUserConnected, resetUserConnected } from './deviceLog'
import { followVo2MasterStatus } from './vo2master'

export { logDevice } from './deviceLog'
export { connectAnt } from './ant'

export const RESCAN_INTERVAL_MS = 4000

type DemoKind = 'analyser' | 'hr' | 'power'

interface DemoDevice {
  entry: DeviceEntry
  backendType: 'calibre' | 'heart_rate' | 'cycling_power'
}

export const DEMO_DEVICES: Record<DemoKind, DemoDevice> = {
  analyser: {
    entry: { id: 'demo-spiro', name: 'Demo VO2 Analyzer', deviceType: 'Calibre', rssi: -30, isDemo: true },
    backendType: 'calibre',
  },
  hr: {
    entry: { id: 'demo-hr', name: 'Demo HR Monitor', deviceType: 'HeartRate', rssi: -30, isDemo: true },
    backendType: 'heart_rate',
  },
  power: {
    entry: { id: 'demo-power', name: 'Demo Power Meter', deviceType: 'CyclingPower', rssi: -30, isDemo: true },
    backendType: 'cycling_power',
  },
}

const DEMO_KINDS: DemoKind[] = ['analyser', 'hr', 'power']

// Module values, not shown.
let lastScanFailed = false
let successfulScans = 0
let rescanTimer: ReturnType<typeof setInterval> | undefined
let scanInFlight: Promise<void> | null = null
// Moved on by every stop of the loop, so a scanDevices that was waiting
// meanwhile (behind an ANT+ search, say) does not start the loop again.
let loopGeneration = 0

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))

export function isSpiroType(type: string | null | undefined): boolean {
  const lower = (type ?? '').toLowerCase()
  return lower === 'calibre' || lower === 'vo2master' || lower === 'kvx1'
}

export const isHrType = (type: string) => type === 'HeartRate' || type === 'heart_rate'
export const isPowerType = (type: string) => type === 'CyclingPower' || type === 'cycling_power'
export const isDemoId = (id: string) => id.startsWith('demo-')

function demoConnected(kind: DemoKind): boolean {
  return kind === 'analyser' ? deviceState.demoAnalyser : kind === 'hr' ? deviceState.demoHr : deviceState.demoPower
}

function demoEntries(): DeviceEntry[] {
  if (!deviceState.demoModeEnabled) return []
  return DEMO_KINDS.filter((k) => !demoConnected(k)).map((k) => ({ ...DEMO_DEVICES[k].entry }))
}

async function scanBody(quiet: boolean): Promise<void> {
  deviceState.scanError = null
  let scanned: DeviceEntry[] = []
  try {
    scanned = await invokeCommand('scan_devices')
    lastScanFailed = false
    deviceState.bleAvailable = true
    successfulScans++
    if (!quiet) {
      logDevice(`Scan complete: ${scanned.length} BLE device(s) found`)
      for (const d of scanned) logDevice(`  → ${d.name} (${d.rssi ?? 'null'}dBm) [${d.deviceType}]`)
    }
  } catch (err) {
    scanned = []
    lastScanFailed = true
    deviceState.bleAvailable = false
    if (!quiet) logDevice(`Bluetooth not available: ${errorText(err)}`)
  }
  const list = [...demoEntries(), ...scanned]
  deviceState.availableDevices = list
  if (lastScanFailed && list.length === 0 && !deviceState.antDongleAvailable) {
    deviceState.scanError = deviceState.demoModeEnabled
      ? 'Bluetooth not available. Demo devices are shown above.'
      : 'Bluetooth not available. Enable Demo Devices in Settings to test without hardware.'
  }
}

/** One scan; the module runs at most one at a time. */
async function scanOnce(quiet: boolean): Promise<void> {
  const run = scanBody(quiet)
  scanInFlight = run
  try {
    await run
  } finally {
    if (scanInFlight === run) scanInFlight = null
  }
}

/** A turn of the quiet loop: skipped while the previous scan still runs. */
function loopTurn(): void {
  if (scanInFlight === null) void scanOnce(true)
}

function autoConnect(): void {
  if (hasUserConnected()) return
  const real = deviceState.availableDevices.filter((d) => !d.isDemo && !isDemoId(d.id))
  if (!deviceState.spiroConnected) {
    const analyser = real.find((d) => isSpiroType(d.deviceType))
    if (analyser) {
      logDevice(`Auto-connecting VO2: ${analyser.name}`)
      void connectDevice(analyser.id, analyser.deviceType, true)
    }
  }
  if (!deviceState.hrConnected) {
    const hr = real.find((d) => isHrType(d.deviceType))
    if (hr) {
      logDevice(`Auto-connecting HR: ${hr.name}`)
      void connectDevice(hr.id, hr.deviceType, true)
    }
  }
  if (!deviceState.powerConnected) {
    const power = real.find((d) => isPowerType(d.deviceType) && d.hasFtms !== true)
    if (power) {
      logDevice(`Auto-connecting Power: ${power.name}`)
      void connectDevice(power.id, power.deviceType, true)
    }
  }
}

/** One verbose scan, the automatic connection after a successful one, then
 *  the quiet re-scan loop, which keeps trying when a scan failed. */
export async function scanDevices(): Promise<void> {
  const generation = loopGeneration
  deviceState.availableDevices = []
  successfulScans = 0
  logDevice('Scanning for devices...')
  await antScanStep()
  // A scan of the loop that still runs is waited for, not doubled.
  while (scanInFlight !== null) await scanInFlight
  // Stopped meanwhile (a session started): neither scan nor loop.
  if (generation !== loopGeneration) return
  await scanOnce(false)
  if (generation !== loopGeneration) return
  if (successfulScans === 1) autoConnect()
  stopScanning()
  rescanTimer = setInterval(loopTurn, RESCAN_INTERVAL_MS)
}

/** Stops the quiet re-scan loop, and keeps a scan that is on its way from
 *  starting it again; nothing else. */
export function stopScanning(): void {
  loopGeneration++
  if (rescanTimer !== undefined) clearInterval(rescanTimer)
  rescanTimer = undefined
}

function markAnalyser(id: string, type: string, info: DeviceInfo): void {
  const lower = type.toLowerCase()
  deviceState.spiroDeviceId = id
  deviceState.demoAnalyser = false
  deviceState.spiroConnected = true
  deviceState.spiroDeviceType = lower === 'vo2master' ? 'Vo2Master' : lower === 'kvx1' ? 'Kvx1' : 'Calibre'
  deviceState.spiroDeviceName = typeof info.name === 'string' ? info.name : null
  deviceState.spiroSerial = typeof info.serialNumber === 'string' ? info.serialNumber : null
  if (typeof info.battery === 'number') deviceState.spiroBattery = info.battery
  logDevice(`Serial: ${deviceState.spiroSerial ?? 'unknown'}, Battery: ${typeof info.battery === 'number' ? info.battery : 'unknown'}%`)
  if (deviceState.spiroDeviceType === 'Vo2Master') {
    logDevice(`VO2 Master firmware: ${typeof info.firmwareVersion === 'string' ? info.firmwareVersion : 'unknown'}`)
    void followVo2MasterStatus()
  }
}

function removeOffered(id: string): void {
  deviceState.availableDevices = deviceState.availableDevices.filter((d) => d.id !== id)
}

async function connectDemo(id: string): Promise<void> {
  const kind = DEMO_KINDS.find((k) => DEMO_DEVICES[k].entry.id === id)
  if (!kind) return
  const { backendType } = DEMO_DEVICES[kind]
  deviceState.isConnecting = true
  logDevice(`Connecting demo ${backendType}...`)
  try {
    await invokeCommand('start_demo_device', { deviceType: backendType })
    if (kind === 'analyser') {
      Object.assign(deviceState, {
        demoAnalyser: true, spiroConnected: true, spiroDeviceType: 'Calibre', spiroDeviceName: 'Demo VO2 Analyzer', spiroDeviceId: null,
        spiroSerial: 'DEMO-0001', spiroBattery: 100,
      })
      logDevice('Demo VO2 Analyzer connected')
    } else if (kind === 'hr') {
      clearOtherSources('hr', 'demo')
      Object.assign(deviceState, { demoHr: true, hrConnected: true, hrDeviceName: 'Demo HR Monitor', hrDeviceId: null })
      logDevice('Demo HR Monitor connected')
    } else {
      clearOtherSources('power', 'demo')
      Object.assign(deviceState, {
        demoPower: true, powerConnected: true, powerDeviceName: 'Demo Power Meter', powerDeviceId: null, ftmsAvailable: false,
      })
      logDevice('Demo Power Meter connected')
    }
    removeOffered(id)
  } catch (err) {
    logDevice(`Demo connect failed: ${errorText(err)}`)
    deviceState.scanError = `Demo failed: ${errorText(err)}`
  } finally {
    deviceState.isConnecting = false
  }
}

/** Connects a device; a choice by hand switches the automatic connection off
 *  for the rest of the page's life. Failures are shown, never thrown. */
export async function connectDevice(deviceId: string, deviceType: string, automatic = false): Promise<void> {
  if (!automatic) markUserConnected()
  if (isDemoId(deviceId)) return connectDemo(deviceId)
  deviceState.scanError = null
  deviceState.isConnecting = true
  logDevice(`Connecting to ${deviceType} device ${deviceId.slice(0, 8)}...`)
  try {
    const info = await invokeCommand('connect_device', { deviceId, deviceType })
    logDevice(`Connected: ${info.name}`)
    if (isSpiroType(deviceType)) {
      markAnalyser(deviceId, deviceType, info)
    } else if (isHrType(deviceType)) {
      clearOtherSources('hr', 'bluetooth')
      deviceState.hrConnected = true
      deviceState.hrDeviceId = deviceId
      deviceState.hrDeviceName = typeof info.name === 'string' ? info.name : null
    } else if (isPowerType(deviceType)) {
      clearOtherSources('power', 'bluetooth')
      deviceState.powerConnected = true
      deviceState.powerDeviceId = deviceId
      deviceState.powerDeviceName = typeof info.name === 'string' ? info.name : null
      deviceState.ftmsAvailable = info.hasFtms === true
      if (deviceState.ftmsAvailable) logDevice('Smart trainer detected — FTMS ERG mode available')
    }
    removeOffered(deviceId)
  } catch (err) {
    logDevice(`Connection FAILED: ${errorText(err)}`)
    deviceState.scanError = `Connection failed: ${errorText(err)}`
  } finally {
    deviceState.isConnecting = false
  }
}

function clearDemoFields(kind: DemoKind): void {
  if (kind === 'analyser') {
    Object.assign(deviceState, {
      demoAnalyser: false, spiroConnected: false, spiroDeviceType: null, spiroDeviceName: null, spiroSerial: null,
      spiroBattery: null,
    })
  } else if (kind === 'hr') {
    Object.assign(deviceState, { demoHr: false, hrConnected: false, hrDeviceName: null })
  } else {
    Object.assign(deviceState, { demoPower: false, powerConnected: false, powerDeviceName: null })
  }
}

/** Disconnects a device; errors are swallowed. For a real device the caller
 *  clears the device state. */
export async function disconnectDevice(deviceId: string): Promise<void> {
  const kind = DEMO_KINDS.find((k) => DEMO_DEVICES[k].entry.id === deviceId)
  if (kind) {
    const { backendType } = DEMO_DEVICES[kind]
    await invokeCommand('stop_demo_device', { deviceType: backendType }).catch(() => {})
    clearDemoFields(kind)
    logDevice(`Demo ${backendType} disconnected`)
    return
  }
  await invokeCommand('disconnect_device', { deviceId }).catch(() => {})
}

export async function stopAllDemoDevices(): Promise<void> {
  await invokeCommand('stop_demo_all').catch(() => {})
  for (const kind of DEMO_KINDS) if (demoConnected(kind)) clearDemoFields(kind)
  logDevice('All demo devices stopped')
}

/** Forgets what the module learnt (tests start each case fresh). */
export function resetDeviceModule(): void {
  stopScanning()
  lastScanFailed = false
  successfulScans = 0
  scanInFlight = null
  resetUserConnected()
}
