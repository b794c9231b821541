// Calibration in the device log: what was started, how it ended, and the
// back end's own "calibration-log" record of a success.
import { listenEvent } from '../backend/door'
import { logDevice } from '../devices/deviceLog'

let listening = false

/** Registers the "calibration-log" listener once per interface run. */
export function followCalibrationLog(): void {
  if (listening) return
  listening = true
  try {
    listenEvent('calibration-log', ({ status, timestamp }) => {
      const at = typeof timestamp === 'string' ? ` (${timestamp})` : ''
      logDevice(`Calibration ${status}${at}`)
    })
  } catch {
    listening = false
  }
}

export function logCalibrationStarted(device: 'analyser' | 'power'): void {
  followCalibrationLog()
  logDevice(device === 'analyser' ? 'Calibrating VO2 analyzer...' : 'Calibrating power meter...')
}

export function logCalibrationFailed(error: string): void {
  logDevice(`Calibration FAILED: ${error}`)
}

export function logPowerCalibrated(text: string): void {
  logDevice(`Power meter calibration: ${text}`)
}

/** Forgets the listener (tests start each case fresh). */
export function resetCalibrationLog(): void {
  listening = false
}
