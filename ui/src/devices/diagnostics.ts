// The Bluetooth diagnostics of the power-device dialog.
import { invokeCommand } from '../backend/door'

/** The power device's services and a short live read, as text. */
export function readPowerDiagnostic(): Promise<string> {
  return invokeCommand('debug_power_device')
}

/** Writes the diagnostic and the Bluetooth event log into the Downloads
 *  folder; resolves with the path of the file written. */
export function exportBleLog(): Promise<string> {
  return invokeCommand('export_ble_log')
}
