// The records the device commands answer and the device events carry:
// camelCase keys in the back end's order, every key present, absent values
// null, floats that are not finite null.
import { bool, listOf, num, record, text } from './shape'

/** The kind of a Bluetooth device: an analyser (the first three), a power
 *  meter or smart trainer, or a heart-rate strap. */
export type DeviceType = 'Calibre' | 'Vo2Master' | 'Kvx1' | 'CyclingPower' | 'HeartRate'

/** One Bluetooth device found by a scan or connected. */
export interface DeviceInfo {
  /** The platform's peripheral id; the `deviceId` of connect and disconnect. */
  id: string
  name: string
  deviceType: DeviceType
  /** dBm, when known. */
  rssi: number | null
  connected: boolean
  /** Per cent, when known. */
  battery: number | null
  firmwareVersion: string | null
  serialNumber: string | null
  /** Offers the Fitness Machine service: a trainer that can be controlled. */
  hasFtms: boolean
}

/** The connection summary of get_device_status. */
export interface DeviceStatus {
  spiroConnected: boolean
  spiroDeviceType: DeviceType | null
  hrConnected: boolean
  powerConnected: boolean
  spiroSerial: string | null
  /** The analyser's charge in per cent. */
  battery: number | null
}

/** One ANT+ device found by a search. */
export interface AntDeviceInfo {
  /** The ANT+ device number. */
  deviceId: number
  /** The ANT+ device type: 11 a bicycle power meter, 120 a heart-rate monitor. */
  deviceType: number
  deviceTypeName: string
  transmissionType: number
  manufacturerName: string | null
}

/** The outcome of an analyser calibration. */
export interface CalibrationResult {
  success: boolean
  timestamp: string
  o2Offset: number | null
  co2Offset: number | null
  flowOffset: number | null
  /** Why it failed. */
  error: string | null
}

/** The KVX-1's latest status. */
export interface Kvx1SensorStatus {
  warmupPct: number
  flags: number
  fwState: number
  calStateBits: number
  /** Seconds since the last fresh-air reference; null when there was none. */
  secSinceFrc: number | null
  /** Oxygen-sensor drift in thousandths of a per cent. */
  o2DriftMpct: number
  breathMode: number | null
}

/** A message of the VO2 Master. */
export interface Vo2MasterMessage {
  code: number
  severity: 'fatal' | 'warning' | 'recalibrating' | 'diagnostic'
  text: string
}

/** A reference reading of the VO2 Master (its last tank calibration). */
export interface Vo2MasterReference {
  kind: 'none' | 'ambient' | 'scrubber' | 'tank'
  isValid: boolean
  o2Pct: number | null
  co2Pct: number | null
  pressureHpa: number | null
  temperatureC: number | null
  humidityPct: number | null
}

/** The VO2 Master's state for the interface. */
export interface Vo2MasterStatus {
  modelNumber: string | null
  firmwareRevision: string | null
  firmwareVersion: string | null
  /** Null while unknown. */
  firmwareSupported: boolean | null
  deviceState: string | null
  calibrationStatus: 'unknown' | 'calibrating' | 'valid' | 'invalid'
  tankStatus: number | null
  tankCalibration: Vo2MasterReference | null
  lastMessage: Vo2MasterMessage | null
  /** The configured sizes by name, and their codes. */
  venturi: string
  mask: string
  venturiCode: number
  maskCode: number
  /** What the analyser reports back. */
  venturiEcho: number | null
  maskEcho: number | null
  reportingModeEcho: number | null
  settingsMismatch: boolean
  /** Issue words, [] when none. */
  referenceIssues: string[]
  /** Dropped data records by reason. */
  droppedFrames: Record<string, number>
  droppedFrameCount: number
}

/** The sizes chosen last, by name. */
export interface Vo2MasterSettings {
  venturi: string
  mask: string
}

/** Which demo devices run. */
export interface DemoStatus {
  calibre: boolean
  heartRate: boolean
  power: boolean
  vo2master: boolean
}

export const deviceInfo = record<DeviceInfo>('a device', { id: text, name: text })
export const deviceList = listOf(deviceInfo)
export const deviceStatus = record<DeviceStatus>('a device status', { spiroConnected: bool })
export const antDeviceInfo = record<AntDeviceInfo>('an ANT+ device', { deviceId: num, deviceType: num, deviceTypeName: text })
export const calibrationResult = record<CalibrationResult>('a calibration result', { success: bool })
export const kvx1SensorStatus = record<Kvx1SensorStatus>('a KVX-1 status', { warmupPct: num, flags: num, fwState: num })
export const vo2MasterStatus = record<Vo2MasterStatus>('a VO2 Master status')
export const vo2MasterSettings = record<Vo2MasterSettings>('VO2 Master settings', { venturi: text, mask: text })
export const demoStatus = record<DemoStatus>('a demo status')
