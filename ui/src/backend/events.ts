// Every event the page hears, by name, with the shape its payload is checked
// against at the door (door.ts). A name that is not listed here does not
// compile.
import { vo2MasterStatus } from './deviceRecords'
import {
  antDeviceIdentity,
  batteryLevel,
  calibrationLog,
  cyclingDynamics,
  hrData,
  liveReading,
  metabolicMode,
  powerData,
  previewData,
  recordingStoreFailed,
  recordingStoreRecovered,
} from './liveRecords'
import { downloadEvent, downloadFinished } from './programRecords'
import { nullable, text, type Shape, type ShapeType } from './shape'

export const EVENTS = {
  'breath-data': liveReading,
  'preview-data': previewData,
  'hr-data': hrData,
  'power-data': powerData,
  /** Null once no model is in force (the preview stopped). */
  'metabolic-mode': nullable(metabolicMode),
  /** Null once, when the status stream ends. */
  'vo2master-status': nullable(vo2MasterStatus),
  /** The analyser's battery. */
  'spiro-battery': batteryLevel,
  'calibration-log': calibrationLog,
  'ant-device-identity': antDeviceIdentity,
  'cycling-dynamics': cyclingDynamics,
  /** "spiro" (the analyser's breaths ended), "hr" or "power" (a Bluetooth sensor was lost). */
  'device-disconnected': text,
  /** "power" or "hr": that ANT+ stream ended. */
  'ant-disconnected': text,
  'recording-store-failed': recordingStoreFailed,
  'recording-store-recovered': recordingStoreRecovered,
  'download-finished': downloadFinished,
  'update-download': downloadEvent,
} as const satisfies Record<string, Shape<unknown>>

export type Events = typeof EVENTS
export type EventName = keyof Events
export type EventPayload<E extends EventName> = ShapeType<Events[E]>
