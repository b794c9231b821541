// The three device switches of the settings page: each sets the device
// state's flag and stores "true" or "false" under its key.
import { writeSetting } from '../ground/storage'
import { BLE_DEBUG_KEY, DEMO_MODE_KEY, RAW_STREAM_KEY, deviceState } from './deviceState'
import { stopAllDemoDevices } from './scan'

/** Switching demo devices off also stops every demo device that runs. */
export function setDemoModeEnabled(on: boolean): void {
  deviceState.demoModeEnabled = on
  writeSetting(DEMO_MODE_KEY, on ? 'true' : 'false')
  if (!on) void stopAllDemoDevices()
}

export function setBleDebugEnabled(on: boolean): void {
  deviceState.bleDebugEnabled = on
  writeSetting(BLE_DEBUG_KEY, on ? 'true' : 'false')
}

export function setRawStreamEnabled(on: boolean): void {
  deviceState.rawStreamEnabled = on
  writeSetting(RAW_STREAM_KEY, on ? 'true' : 'false')
}
