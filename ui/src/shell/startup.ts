// The availability checks the shell makes once the terms are accepted.
import { deviceState } from '../devices/deviceState'
import { invokeCommand } from '../backend/door'

/** The device scan starts this long after the terms are accepted. */
export const SCAN_DELAY_AFTER_ACCEPT_MS = 500

/** Bluetooth: false when the check fails. ANT+: a failed check changes nothing. */
export async function checkDeviceAvailability(): Promise<void> {
  await Promise.all([
    invokeCommand('check_ble_available').then(
      (available) => {
        deviceState.bleAvailable = available === true
      },
      () => {
        deviceState.bleAvailable = false
      },
    ),
    invokeCommand('check_ant_dongle').then(
      (available) => {
        deviceState.antDongleAvailable = available === true
      },
      () => {},
    ),
  ])
}
