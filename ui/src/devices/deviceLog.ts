// The interface's device log (newest line first, at most 50 lines) and the
// flag that a device was chosen by hand, which ends automatic connection.
import { deviceState } from './deviceState'

export const DEVICE_LOG_LIMIT = 50

let userConnected = false

/** A line at the front of the device log, the oldest dropped beyond 50. */
export function logDevice(message: string): void {
  const line = `[${new Date().toLocaleTimeString()}] ${message}`
  deviceState.bleLog = [line, ...deviceState.bleLog].slice(0, DEVICE_LOG_LIMIT)
}

export function markUserConnected(): void {
  userConnected = true
}

export function hasUserConnected(): boolean {
  return userConnected
}

export function resetUserConnected(): void {
  userConnected = false
}
