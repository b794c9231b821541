// A heart-rate strap or power device that is lost while the program runs
// (its link dropped, its battery died, the ANT+ stick was pulled), on
// whatever screen the user is: its card shows it lost until another device
// is picked, and a Bluetooth device's record is let go in the back end, so
// back end and card agree. Followed for the page's whole life, also during a
// recording, when the cards are not shown.
import { listenEvent } from '../backend/door'
import { applyAntDisconnected } from './ant'
import { deviceState } from './deviceState'
import { logDevice } from './deviceLog'
import { disconnectDevice } from './scan'

/** "device-disconnected" with "hr" or "power": the card's Bluetooth device
 *  of that kind was lost. ("spiro", the analyser, is the dashboard's.) */
export function applySensorLost(payload: string): void {
  if (payload === 'hr' && deviceState.hrDeviceId !== null) {
    const id = deviceState.hrDeviceId
    logDevice(`Heart-rate monitor lost: ${deviceState.hrDeviceName ?? id}`)
    Object.assign(deviceState, { hrConnected: false, hrDeviceId: null, hrLost: deviceState.hrDeviceName ?? id, hrDeviceName: null })
    void disconnectDevice(id)
  } else if (payload === 'power' && deviceState.powerDeviceId !== null) {
    const id = deviceState.powerDeviceId
    logDevice(`Power device lost: ${deviceState.powerDeviceName ?? id}`)
    Object.assign(deviceState, {
      powerConnected: false, powerDeviceId: null, powerLost: deviceState.powerDeviceName ?? id, powerDeviceName: null,
      ftmsAvailable: false,
    })
    void disconnectDevice(id)
  }
}

/** Follows the losses; returns the unsubscribe. */
export function followSensorLoss(): () => void {
  const stops = [listenEvent('device-disconnected', applySensorLost), listenEvent('ant-disconnected', applyAntDisconnected)]
  return () => stops.forEach((stop) => stop())
}
