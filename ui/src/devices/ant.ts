// ANT+ in the device module: the search that a scan starts when a stick is
// present, and the connect of an ANT+ power meter or heart-rate strap with
// its time-out and hint.
import { invokeCommand } from '../frame/backend'
import { deviceState, type AntDeviceEntry } from './deviceState'
import { logDevice, markUserConnected } from './deviceLog'

export const ANT_CONNECT_TIMEOUT_MS = 15_000
export const ANT_ERROR_CLEAR_MS = 10_000
export const ANT_POWER_TYPE = 11
export const ANT_HR_TYPE = 120

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))

/** Searches for ANT+ devices (about 5.5 s) and keeps the list. */
export async function startAntSearch(): Promise<void> {
  deviceState.antScanning = true
  deviceState.antScannedDevices = []
  try {
    const answer = await invokeCommand('scan_ant_devices')
    const list = (typeof answer === 'string' ? JSON.parse(answer) : answer) as AntDeviceEntry[]
    if (!Array.isArray(list)) throw new Error('The ANT+ device list is no list')
    deviceState.antScannedDevices = list
    deviceState.antDongleAvailable = true
    logDevice(`ANT+ scan: ${list.length} device(s) found`)
    for (const d of list) {
      logDevice(`  → ${d.deviceTypeName} #${d.deviceId}${d.manufacturerName ? ` (${d.manufacturerName})` : ''}`)
    }
  } catch (err) {
    logDevice(`ANT+ scan: ${errorText(err)}`)
  } finally {
    deviceState.antScanning = false
  }
}

const HINTED = ['timed out', 'Timeout', 'Access denied', 'insufficient permissions', 'claim']

/** Connects the ANT+ streams asked for; never rejects. */
export async function connectAnt(wantPower: boolean, wantHr: boolean): Promise<void> {
  markUserConnected()
  deviceState.isConnecting = true
  const label = [wantPower ? 'Power' : null, wantHr ? 'HR' : null].filter(Boolean).join(' + ')
  logDevice(`Connecting ANT+ ${label}...`)
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('Connection timed out')), ANT_CONNECT_TIMEOUT_MS)
    })
    await Promise.race([invokeCommand('connect_ant', { wantPower, wantHr }), timeout])
    deviceState.antDongleAvailable = true
    if (wantPower) {
      Object.assign(deviceState, {
        antPowerConnected: true, powerConnected: true, antPowerDeviceName: 'ANT+ Power Meter', powerDeviceName: 'ANT+ Power Meter',
      })
    }
    if (wantHr) Object.assign(deviceState, { hrConnected: true, hrDeviceName: 'ANT+ Heart Rate' })
    logDevice(`ANT+ ${label} connected`)
  } catch (err) {
    const text = errorText(err)
    logDevice(`ANT+ connection failed: ${text}`)
    const hint = HINTED.some((h) => text.includes(h)) ? ' Try unplugging and re-inserting the USB stick.' : ''
    deviceState.scanError = `ANT+ failed: ${text}.${hint}`
    setTimeout(() => {
      if (deviceState.scanError?.startsWith('ANT+')) deviceState.scanError = null
    }, ANT_ERROR_CLEAR_MS)
  } finally {
    clearTimeout(timer)
    deviceState.isConnecting = false
  }
}
