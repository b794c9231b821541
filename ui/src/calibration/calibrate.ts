// The calibration commands as the calibration page and dialog call them.
import type { CalibrationResult } from '../backend/deviceRecords'
import { invokeCommand } from '../backend/door'

/** Calibrates the connected analyser (8 s for a KVX-1, about 30 s for a Calibre). */
export function calibrateAnalyser(): Promise<CalibrationResult> {
  return invokeCommand('start_calibration')
}

/** Asks the connected power meter for its zero offset; resolves with its answer as text. */
export function calibratePowerMeter(): Promise<string> {
  return invokeCommand('calibrate_power_meter')
}
