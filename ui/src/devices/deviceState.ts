// What the interface believes about its devices. The three switches come from
// local storage; everything else starts empty and is filled at run time.
import { reactive } from 'vue'
import type { AntDeviceInfo, DeviceInfo } from '../backend/deviceRecords'
import { readSetting } from '../ground/storage'

export const DEMO_MODE_KEY = 'ventalora.demoModeEnabled'
export const BLE_DEBUG_KEY = 'ventalora.bleDebugEnabled'
export const RAW_STREAM_KEY = 'ventalora.recordRawStream'

/** A device the picker offers: a Bluetooth device a scan found, or a demo device. */
export type DeviceEntry = Pick<DeviceInfo, 'id' | 'name' | 'rssi'> &
  Partial<Omit<DeviceInfo, 'id' | 'name' | 'rssi' | 'deviceType'>> & { deviceType: string; isDemo?: boolean }

/** An ANT+ device a search found. */
export type AntDeviceEntry = AntDeviceInfo

export function createDeviceState() {
  return {
    spiroConnected: false,
    spiroDeviceType: null as 'Calibre' | 'Vo2Master' | 'Kvx1' | null,
    spiroDeviceName: null as string | null,
    // Ids of the connected Bluetooth devices, so their cards disconnect exactly them.
    spiroDeviceId: null as string | null,
    spiroBattery: null as number | null,
    spiroSerial: null as string | null,
    hrConnected: false,
    hrDeviceName: null as string | null,
    hrDeviceId: null as string | null,
    // The name of the strap whose link was lost, shown until another is picked.
    hrLost: null as string | null,
    powerConnected: false,
    powerDeviceName: null as string | null,
    powerDeviceId: null as string | null,
    powerLost: null as string | null,
    ftmsAvailable: false,
    isConnecting: false,
    availableDevices: [] as DeviceEntry[],
    antDongleAvailable: false,
    antPowerConnected: false,
    antPowerDeviceName: null as string | null,
    antScannedDevices: [] as AntDeviceEntry[],
    antScanning: false,
    bleAvailable: false,
    scanError: null as string | null,
    bleLog: [] as string[],
    // On unless switched off explicitly.
    demoModeEnabled: readSetting(DEMO_MODE_KEY) !== 'false',
    // Off unless switched on explicitly.
    bleDebugEnabled: readSetting(BLE_DEBUG_KEY) === 'true',
    rawStreamEnabled: readSetting(RAW_STREAM_KEY) === 'true',
    demoAnalyser: false,
    demoHr: false,
    demoPower: false,
  }
}

export type DeviceState = ReturnType<typeof createDeviceState>

export const deviceState = reactive(createDeviceState())
