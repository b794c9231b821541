// While a session report replays, the demo devices that run stop sending
// (their cards still show them connected); they start again when it closes.
import { invokeCommand } from '../backend/door'
import { deviceState } from './deviceState'

const PAUSABLE = [
  ['demoAnalyser', 'calibre'],
  ['demoHr', 'heart_rate'],
  ['demoPower', 'cycling_power'],
] as const

export interface DemoPause {
  /** Resolves once every running demo device was asked to stop (failures ignored). */
  paused: Promise<void>
  /** Starts again the devices stopped so far, without waiting. */
  resume: () => void
}

export function pauseDemoSources(): DemoPause {
  const stopped: string[] = []
  const paused = (async () => {
    for (const [flag, deviceType] of PAUSABLE) {
      if (!deviceState[flag]) continue
      stopped.push(deviceType)
      await invokeCommand('stop_demo_device', { deviceType }).catch(() => undefined)
    }
  })()
  return {
    paused,
    resume: () => {
      for (const deviceType of stopped) void invokeCommand('start_demo_device', { deviceType }).catch(() => undefined)
    },
  }
}
