// The devices a stored session names. A session recorded with a demo device
// carries the demo flag but no device name (the demo devices are no Bluetooth
// peripherals): it is named by the demo device's own name.
import { DEMO_DEVICES } from '../devices/scan'
import type { Session } from '../backend/sessionRecords'

export interface RecordedDevice {
  name: string
  demo: boolean
}

function recorded(name: string | null, demo: boolean, demoName: string): RecordedDevice | null {
  if (name) return { name, demo }
  return demo ? { name: demoName, demo } : null
}

export function recordedAnalyser(s: Pick<Session, 'spiroDeviceName' | 'spiroIsDemo'>): RecordedDevice | null {
  return recorded(s.spiroDeviceName, s.spiroIsDemo, DEMO_DEVICES.analyser.entry.name)
}

export function recordedHrMonitor(s: Pick<Session, 'hrDeviceName' | 'hrIsDemo'>): RecordedDevice | null {
  return recorded(s.hrDeviceName, s.hrIsDemo, DEMO_DEVICES.hr.entry.name)
}

export function recordedPowerMeter(s: Pick<Session, 'powerDeviceName' | 'powerIsDemo'>): RecordedDevice | null {
  return recorded(s.powerDeviceName, s.powerIsDemo, DEMO_DEVICES.power.entry.name)
}
