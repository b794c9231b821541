// The parameter fields of the start dialog: which parameters each protocol
// lets the user change, their ranges and steps.
import type { ProtocolParams, ProtocolType } from './protocol'

export type FieldUnit = 'W' | 's' | 'min' | 'speed' | ''

export interface ParamField {
  param: keyof ProtocolParams
  label: 'steady_state_power' | 'start_power' | 'step_size' | 'steps' | 'step_time' | 'stage_duration' | 'start_speed'
  min: number
  max: number
  step: number
  unit: FieldUnit
}

const RUNNING_FIELDS: ParamField[] = [
  { param: 'startSpeedKmh', label: 'start_speed', min: 3, max: 15, step: 0.5, unit: 'speed' },
  { param: 'stepSpeedKmh', label: 'step_size', min: 0.5, max: 3, step: 0.5, unit: 'speed' },
  { param: 'stepCount', label: 'steps', min: 2, max: 20, step: 1, unit: '' },
  { param: 'runStageMinutes', label: 'stage_duration', min: 1, max: 10, step: 1, unit: 'min' },
]

export const PROTOCOL_FIELDS: Record<ProtocolType, ParamField[]> = {
  efficiency: [{ param: 'steadyStateWatts', label: 'steady_state_power', min: 50, max: 500, step: 5, unit: 'W' }],
  vo2max_ramp: [
    { param: 'startWatts', label: 'start_power', min: 30, max: 300, step: 5, unit: 'W' },
    { param: 'stepWatts', label: 'step_size', min: 5, max: 50, step: 5, unit: 'W' },
    { param: 'stepCount', label: 'steps', min: 2, max: 30, step: 1, unit: '' },
    { param: 'rampStageSeconds', label: 'step_time', min: 30, max: 300, step: 15, unit: 's' },
  ],
  fatmax_gxt: [
    { param: 'startWatts', label: 'start_power', min: 30, max: 300, step: 5, unit: 'W' },
    { param: 'stepWatts', label: 'step_size', min: 5, max: 50, step: 5, unit: 'W' },
    { param: 'stepCount', label: 'steps', min: 2, max: 20, step: 1, unit: '' },
    { param: 'stageMinutes', label: 'stage_duration', min: 2, max: 10, step: 1, unit: 'min' },
  ],
  vo2max_run_ramp: RUNNING_FIELDS,
  fatmax_run_gxt: RUNNING_FIELDS,
  rmr: [],
}

/** A minus (-1) or plus (+1) press: one step, rounded to a tenth, kept in range. */
export function stepField(field: ParamField, value: number, direction: 1 | -1): number {
  const next = Math.round((value + direction * field.step) * 10) / 10
  return Math.min(field.max, Math.max(field.min, next))
}
