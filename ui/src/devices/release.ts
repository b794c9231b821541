// What the Disconnect buttons of the device cards do: the back end lets go of
// exactly the device the card shows (by the id it was connected with), and
// the card forgets it. A demo device is stopped; an ANT+ device's stream is
// closed. A disconnect is a choice by hand: like a connect by hand it ends the
// automatic connection, which would otherwise take the device back at the
// next scan.
import { invokeCommand } from '../backend/door'
import { cardShowsAnt, disconnectAnt } from './ant'
import { deviceState } from './deviceState'
import { markUserConnected } from './deviceLog'
import { disconnectDevice } from './scan'
import { clearVo2MasterStatus } from './vo2master'

/** Waits for the analyser's disconnect, then clears it, the offered list and the VO2 Master status. */
export async function releaseAnalyser(): Promise<void> {
  markUserConnected()
  if (deviceState.demoAnalyser) {
    void disconnectDevice('demo-spiro')
  } else if (deviceState.spiroDeviceId !== null) {
    await disconnectDevice(deviceState.spiroDeviceId)
  }
  Object.assign(deviceState, {
    spiroConnected: false, spiroDeviceType: null, spiroDeviceName: null, spiroDeviceId: null, spiroSerial: null,
    spiroBattery: null, availableDevices: [],
  })
  clearVo2MasterStatus()
}

/** The analyser's breaths ended ("device-disconnected" with "spiro"): it
 *  is no longer connected, the offered list and the VO2 Master status go. */
export function forgetLostAnalyser(): void {
  Object.assign(deviceState, {
    spiroConnected: false, spiroDeviceType: null, spiroDeviceName: null, spiroDeviceId: null, availableDevices: [],
  })
  clearVo2MasterStatus()
}

/** Forgets the strap at once; the back end's disconnect runs behind. */
export function releaseHeartRate(): Promise<void> {
  markUserConnected()
  const id = deviceState.hrDeviceId
  const done = deviceState.demoHr
    ? disconnectDevice('demo-hr')
    : cardShowsAnt('hr')
      ? disconnectAnt('hr')
      : id !== null
        ? disconnectDevice(id)
        : Promise.resolve()
  Object.assign(deviceState, { hrConnected: false, hrDeviceName: null, hrDeviceId: null, hrLost: null })
  return done
}

/** Forgets the power device at once; a trainer's control is stopped before the
 *  back end lets go of it. */
export function releasePower(): Promise<void> {
  markUserConnected()
  const id = deviceState.powerDeviceId
  const demo = deviceState.demoPower
  const ant = cardShowsAnt('power')
  const trainer = deviceState.ftmsAvailable
  Object.assign(deviceState, {
    powerConnected: false, powerDeviceName: null, powerDeviceId: null, ftmsAvailable: false, powerLost: null,
  })
  if (demo) return disconnectDevice('demo-power')
  if (ant) return disconnectAnt('power')
  return (async () => {
    if (trainer) await invokeCommand('stop_trainer_control').catch(() => {})
    if (id !== null) await disconnectDevice(id)
  })()
}
