// What the live events carry and the live commands answer: camelCase keys
// in the back end's order, every key present, absent values null, floats
// that are not finite null (also where a value is not optional).
import { nullable, num, oneOf, record, text } from './shape'

/** One accepted breath ("breath-data"). Volumes in ml, ventilation in L/min,
 *  VO2 and VCO2 in ml/min, energy in kcal/min, fractions in per cent. */
export interface LiveReading {
  /** Whole seconds since the live clock started. */
  second: number
  /** The analyser's number of this breath. */
  breathCount: number
  vo2: number | null
  vco2: number | null
  rer: number | null
  nrer: number | null
  caloriesPerMin: number | null
  fatPct: number | null
  carbPct: number | null
  breathRate: number | null
  minuteVentilation: number | null
  oxygenPct: number | null
  carbonDioxidePct: number | null
  temperatureC: number | null
  ambientTemperatureC: number | null
  ambientPressureHpa: number | null
  heartRateBpm: number | null
  powerWatts: number | null
  cadenceRpm: number | null
  /** Before smoothing; null in readings that were not smoothed. */
  vo2Raw: number | null
  vco2Raw: number | null
  rerRaw: number | null
  fatPctRaw: number | null
  carbPctRaw: number | null
  caloriesPerMinRaw: number | null
  breathRateRaw: number | null
  minuteVentilationRaw: number | null
  tidalVolumeMl: number | null
  /** The exchange ratio the analyser itself reports. */
  deviceRer: number | null
  endTidalO2Pct: number | null
  endTidalCo2Pct: number | null
}

/** One breath of the demo preview source ("preview-data"). */
export interface PreviewData {
  breathCount: number
  oxygenPct: number | null
  carbonDioxidePct: number | null
  breathVolumeMl: number | null
  breathDurationS: number | null
  temperatureC: number | null
  humidityPct: number | null
  ambientTemperatureC: number | null
  ambientPressureHpa: number | null
  rer: number | null
  vo2MlMin: number | null
  sensorStable: boolean
}

/** "hr-data". */
export interface HrData {
  heartRateBpm: number
  /** Null when the strap does not report skin contact. */
  contactDetected: boolean | null
  /** Beat-to-beat intervals of this record, oldest first. */
  rrIntervalsMs: number[]
}

/** "power-data". */
export interface PowerData {
  powerWatts: number
  cadenceRpm: number | null
  pedalBalancePct: number | null
}

/** The gas-exchange model in force ("metabolic-mode", get_metabolic_mode). */
export interface MetabolicMode {
  id: string
  label: string
}

/** "spiro-battery": the analyser's charge in per cent. */
export interface BatteryLevel {
  level: number
}

/** "calibration-log": a calibration succeeded at `timestamp` (RFC 3339, UTC). */
export interface CalibrationLog {
  status: string
  timestamp: string
}

/** "ant-device-identity": the name the ANT+ receiver composed for a stream's device. */
export interface AntDeviceIdentity {
  deviceType: 'power' | 'hr'
  name: string
}

/** "cycling-dynamics": the values last decoded from the ANT+ power pages; null until received. */
export interface CyclingDynamics {
  torqueEffectivenessLeft: number | null
  torqueEffectivenessRight: number | null
  pedalSmoothnessLeft: number | null
  pedalSmoothnessRight: number | null
  pedalSmoothnessCombined: number | null
  powerPhaseStartLeft: number | null
  powerPhaseEndLeft: number | null
  powerPhaseStartRight: number | null
  powerPhaseEndRight: number | null
  peakPowerPhaseStartLeft: number | null
  peakPowerPhaseEndLeft: number | null
  peakPowerPhaseStartRight: number | null
  peakPowerPhaseEndRight: number | null
  seated: boolean | null
  platformCenterOffsetLeft: number | null
  platformCenterOffsetRight: number | null
}

/** A heart-rate or power source that runs, in the answer of get_live_state. */
export interface LiveSource {
  origin: 'bluetooth' | 'ant' | 'demo'
  name: string | null
  deviceId: string | null
  /** Power sources only. */
  hasFtms?: boolean
}

/** The analyser that runs, in the answer of get_live_state. */
export interface LiveAnalyser {
  id: string | null
  name: string | null
  deviceType: string | null
  serialNumber: string | null
  battery: number | null
  isDemo: boolean
}

/** get_live_state: what runs now and on which devices, for a page that loads
 *  in the middle of a preview or recording. */
export interface LiveState {
  phase: 'idle' | 'preview' | 'recording'
  sessionId: string | null
  /** Time on the live clock. */
  elapsedMs: number
  metabolicMode: MetabolicMode | null
  activityType: string | null
  /** The protocol as stored with the session (JSON text). */
  protocolConfig: string | null
  analyser: LiveAnalyser | null
  heartRate: LiveSource | null
  power: LiveSource | null
}

/** "recording-store-failed": a recording's values could not be stored; told
 *  once per distinct error of an outage. */
export interface RecordingStoreFailed {
  sessionId: string
  /** The database's own text. */
  error: string
}

/** "recording-store-recovered": storing a recording's values works again. */
export interface RecordingStoreRecovered {
  sessionId: string
}

export const liveReading = record<LiveReading>('a reading')
export const previewData = record<PreviewData>('a preview breath')
export const hrData = record<HrData>('a heart-rate record')
export const powerData = record<PowerData>('a power record')
export const metabolicMode = record<MetabolicMode>('a metabolic mode', { id: text, label: text })
export const batteryLevel = record<BatteryLevel>('a battery level', { level: num })
export const calibrationLog = record<CalibrationLog>('a calibration record', { status: text })
export const antDeviceIdentity = record<AntDeviceIdentity>('an ANT+ identity', { deviceType: oneOf('power', 'hr'), name: text })
export const cyclingDynamics = record<CyclingDynamics>('cycling dynamics')
export const liveState = record<LiveState>('a live state', {
  phase: oneOf('idle', 'preview', 'recording'),
  elapsedMs: num,
  metabolicMode: nullable(metabolicMode),
})
export const recordingStoreFailed = record<RecordingStoreFailed>('a store failure', { sessionId: text, error: text })
export const recordingStoreRecovered = record<RecordingStoreRecovered>('a store recovery', { sessionId: text })
