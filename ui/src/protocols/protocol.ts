// Test protocols: the model stored with a session, the six protocols and how
// their stages are built from the athlete's weight and FTP, and the helpers
// that judge a stage. Stage names and instructions are stored in English;
// stageText.ts translates them for display.

export type ProtocolType = 'rmr' | 'vo2max_ramp' | 'vo2max_run_ramp' | 'efficiency' | 'fatmax_gxt' | 'fatmax_run_gxt'
export type Units = 'metric' | 'imperial'

export interface ProtocolStage {
  name: string
  durationS: number
  targetWatts?: number
  targetSpeedKmh?: number
  instructions: string
}

export interface ProtocolJump {
  atS: number
  toIndex: number
}

export interface ProtocolConfig {
  type: ProtocolType
  inputMode: 'power' | 'speed'
  stages: ProtocolStage[]
  musicStyle?: string
  jumps?: ProtocolJump[]
}

export interface CatalogueEntry {
  id: ProtocolType
  duration: string
  activity: 'rest' | 'cycling' | 'running'
  needsPower: boolean
}

export const PROTOCOL_CATALOGUE: readonly CatalogueEntry[] = [
  { id: 'rmr', duration: '~25 min', activity: 'rest', needsPower: false },
  { id: 'vo2max_ramp', duration: '~15-20 min', activity: 'cycling', needsPower: true },
  { id: 'vo2max_run_ramp', duration: '~20-30 min', activity: 'running', needsPower: false },
  { id: 'efficiency', duration: '~20 min', activity: 'cycling', needsPower: true },
  { id: 'fatmax_gxt', duration: '~30 min', activity: 'cycling', needsPower: true },
  { id: 'fatmax_run_gxt', duration: '~30 min', activity: 'running', needsPower: false },
]

export interface ProtocolParams {
  startWatts: number
  stepWatts: number
  stepCount: number
  stageMinutes: number
  rampStageSeconds: number
  steadyStateWatts: number
  startSpeedKmh: number
  stepSpeedKmh: number
  runStageMinutes: number
}

export const DEFAULT_PROTOCOL_PARAMS: Readonly<ProtocolParams> = {
  startWatts: 50,
  stepWatts: 25,
  stepCount: 8,
  stageMinutes: 5,
  rampStageSeconds: 60,
  steadyStateWatts: 150,
  startSpeedKmh: 6,
  stepSpeedKmh: 1,
  runStageMinutes: 3,
}

export const COOLDOWN_NAME = 'Cool-down'
export const GIVE_UP_PROTOCOLS: readonly ProtocolType[] = ['vo2max_ramp', 'fatmax_gxt', 'vo2max_run_ramp', 'fatmax_run_gxt']
export const WATCHDOG_PROTOCOLS: readonly ProtocolType[] = ['vo2max_ramp', 'fatmax_gxt']

export function isRunningProtocol(type: ProtocolType): boolean {
  return type === 'vo2max_run_ramp' || type === 'fatmax_run_gxt'
}

export const isCooldown = (stage: ProtocolStage | null | undefined) => stage?.name === COOLDOWN_NAME

/** The stage's speed when above 0, else its power when above 0, else 0. */
export function stageTarget(stage: ProtocolStage | null | undefined): number {
  if (!stage) return 0
  if ((stage.targetSpeedKmh ?? 0) > 0) return stage.targetSpeedKmh!
  if ((stage.targetWatts ?? 0) > 0) return stage.targetWatts!
  return 0
}

export const isWorkStage = (stage: ProtocolStage | null | undefined) => stageTarget(stage) > 0 && !isCooldown(stage)

/** Index of the last cool-down stage, -1 without one. */
export function cooldownIndex(stages: readonly ProtocolStage[]): number {
  for (let i = stages.length - 1; i >= 0; i--) if (isCooldown(stages[i])) return i
  return -1
}

const round5 = (x: number) => Math.round(x / 5) * 5

/** The protocol parameters for an athlete (a missing weight counts as 75 kg). */
export function personalizeParams(weightKg: number | null | undefined, ftpWatts: number | null | undefined): ProtocolParams {
  const weight = weightKg != null && weightKg > 0 ? weightKg : 75
  const params = { ...DEFAULT_PROTOCOL_PARAMS }
  params.stepWatts = weight < 65 ? 20 : weight < 85 ? 25 : 30
  let top: number
  if (ftpWatts != null && ftpWatts > 0) {
    params.startWatts = round5(0.2 * ftpWatts)
    top = round5(1.2 * ftpWatts)
    params.steadyStateWatts = round5(0.6 * ftpWatts)
  } else {
    params.startWatts = round5(0.8 * weight)
    top = round5(3.2 * weight)
    params.steadyStateWatts = round5(1.8 * weight)
  }
  params.stepCount = Math.max(2, Math.round((top - params.startWatts) / params.stepWatts) + 1)
  return params
}

export const topPower = (p: ProtocolParams) => p.startWatts + (p.stepCount - 1) * p.stepWatts
export const topSpeed = (p: ProtocolParams) => p.startSpeedKmh + (p.stepCount - 1) * p.stepSpeedKmh

/** The value and unit of a speed in the athlete's units, one decimal. */
export function speedParts(kmh: number, units: Units): { value: string; unit: 'km/h' | 'mph' } {
  return units === 'imperial' ? { value: (kmh * 0.621371).toFixed(1), unit: 'mph' } : { value: kmh.toFixed(1), unit: 'km/h' }
}

export function speedText(kmh: number, units: Units): string {
  const { value, unit } = speedParts(kmh, units)
  return `${value} ${unit}`
}

function powerCooldown(durationS: number, watts: number): ProtocolStage {
  return { name: COOLDOWN_NAME, durationS, targetWatts: Math.max(0, watts), instructions: 'Easy spin to cool down.' }
}

function runningStages(p: ProtocolParams, units: Units): ProtocolStage[] {
  const v = (i: number) => p.startSpeedKmh + i * p.stepSpeedKmh
  const s = (kmh: number) => speedParts(kmh, units)
  const stages: ProtocolStage[] = [
    { name: 'Warm-up', durationS: 180, targetSpeedKmh: v(0), instructions: `Walk/jog at ${s(v(0)).value} ${s(v(0)).unit}. Breathe normally.` },
  ]
  for (let i = 0; i < Math.max(1, p.stepCount); i++) {
    const { value, unit } = s(v(i))
    stages.push({
      name: `Stage ${i + 1} — ${value} ${unit}`,
      durationS: p.runStageMinutes * 60,
      targetSpeedKmh: v(i),
      instructions: `Run at ${value} ${unit}.`,
    })
  }
  stages.push({
    name: COOLDOWN_NAME,
    durationS: 300,
    targetSpeedKmh: v(0),
    instructions: `Easy jog/walk at ${s(v(0)).value} ${s(v(0)).unit}. Great effort!`,
  })
  return stages
}

function buildStages(type: ProtocolType, p: ProtocolParams, units: Units): ProtocolStage[] {
  const w = (i: number) => p.startWatts + i * p.stepWatts
  switch (type) {
    case 'rmr':
      return [
        { name: 'Acclimatization', durationS: 300, instructions: 'Lie down, relax, put on the mask.' },
        { name: 'Settling', durationS: 180, instructions: 'Breathe normally. Sensors stabilizing.' },
        { name: 'Measurement', durationS: 1200, instructions: 'Breathe normally. Try not to move.' },
      ]
    case 'fatmax_gxt': {
      const stages: ProtocolStage[] = [
        { name: 'Rest baseline', durationS: 300, targetWatts: 0, instructions: 'Sit still, breathe normally.' },
      ]
      for (let i = 0; i < Math.max(1, p.stepCount); i++) {
        stages.push({
          name: `Stage ${i + 1} — ${w(i)} W`,
          durationS: p.stageMinutes * 60,
          targetWatts: w(i),
          instructions: `Pedal at ${w(i)} W. Steady cadence.`,
        })
      }
      stages.push(powerCooldown(180, Math.floor(0.5 * p.startWatts)))
      return stages
    }
    case 'vo2max_ramp': {
      const stages: ProtocolStage[] = [
        { name: 'Rest baseline', durationS: 180, targetWatts: 0, instructions: 'Sit still, breathe normally.' },
        { name: 'Base', durationS: 180, targetWatts: p.startWatts, instructions: `Pedal at ${p.startWatts} W, 80–90 rpm.` },
      ]
      for (let i = 1; i < Math.max(2, p.stepCount); i++) {
        stages.push({ name: `${w(i)} W`, durationS: p.rampStageSeconds, targetWatts: w(i), instructions: `Maintain ${w(i)} W.` })
      }
      stages.push(powerCooldown(300, Math.floor(0.5 * p.startWatts)))
      return stages
    }
    case 'efficiency':
      return [
        { name: 'Warm-up', durationS: 300, targetWatts: Math.floor(0.4 * p.steadyStateWatts), instructions: 'Easy spin to warm up.' },
        { name: 'Rest baseline', durationS: 180, targetWatts: 0, instructions: 'Stop pedaling. Sit still.' },
        {
          name: 'Steady state',
          durationS: 600,
          targetWatts: p.steadyStateWatts,
          instructions: `Maintain exactly ${p.steadyStateWatts} W.`,
        },
        powerCooldown(180, Math.floor(0.3 * p.steadyStateWatts)),
      ]
    case 'vo2max_run_ramp':
    case 'fatmax_run_gxt':
      return runningStages(p, units)
  }
}

/** A protocol's configuration built from its parameters. */
export function buildProtocol(type: ProtocolType, params: ProtocolParams, units: Units = 'metric'): ProtocolConfig {
  return { type, inputMode: isRunningProtocol(type) ? 'speed' : 'power', stages: buildStages(type, params, units) }
}

/** Total seconds and peak watts (0 for running) of a stage list. */
export function protocolTotals(stages: readonly ProtocolStage[]): { durationS: number; peakWatts: number } {
  let durationS = 0
  let peakWatts = 0
  for (const stage of stages) {
    durationS += stage.durationS
    peakWatts = Math.max(peakWatts, stage.targetWatts ?? 0)
  }
  return { durationS, peakWatts }
}

/** The stage that "add a stage" appends: one step further up the ramp, or a
 *  copy of the current stage for protocols without a ramp. */
export function nextRampStage(config: ProtocolConfig, current: ProtocolStage | null, units: Units): ProtocolStage | null {
  const { type, stages } = config
  if (type === 'vo2max_ramp' || type === 'fatmax_gxt') {
    const work = stages.filter((s) => (s.targetWatts ?? 0) > 0 && !isCooldown(s))
    if (work.length === 0) return null
    const last = work[work.length - 1]
    const step = work.length === 1 ? 25 : Math.max(5, last.targetWatts! - work[work.length - 2].targetWatts!)
    const watts = last.targetWatts! + step
    return type === 'vo2max_ramp'
      ? { name: `${watts} W`, durationS: last.durationS, targetWatts: watts, instructions: `Maintain ${watts} W.` }
      : {
          name: `Stage ${work.length + 1} — ${watts} W`,
          durationS: last.durationS,
          targetWatts: watts,
          instructions: `Pedal at ${watts} W. Steady cadence.`,
        }
  }
  if (isRunningProtocol(type)) {
    const work = stages.filter((s) => (s.targetSpeedKmh ?? 0) > 0 && !isCooldown(s) && s.name !== 'Warm-up')
    if (work.length === 0) return null
    const last = work[work.length - 1]
    const step = work.length === 1 ? 1 : Math.max(0.5, last.targetSpeedKmh! - work[work.length - 2].targetSpeedKmh!)
    const kmh = last.targetSpeedKmh! + step
    const { value, unit } = speedParts(kmh, units)
    return {
      name: `Stage ${work.length + 1} — ${value} ${unit}`,
      durationS: last.durationS,
      targetSpeedKmh: kmh,
      instructions: `Run at ${value} ${unit}.`,
    }
  }
  return current ? { ...current } : null
}

export type StageCue = 'warmup' | 'easy' | 'steady' | 'moderate' | 'hard' | 'very_hard' | 'cooldown'

/** The intensity label above the runner's target, or null for no label. */
export function stageCue(stages: readonly ProtocolStage[], index: number, ftp: number | null | undefined): StageCue | null {
  const stage = stages[index]
  if (!stage) return null
  if (isCooldown(stage)) return 'cooldown'
  if (!isWorkStage(stage)) return null
  if (stage.name === 'Warm-up' || !stages.slice(0, index).some(isWorkStage)) return 'warmup'
  const watts = stage.targetWatts ?? 0
  if (ftp != null && ftp > 0 && watts > 0) {
    const r = watts / ftp
    return r < 0.56 ? 'easy' : r < 0.76 ? 'steady' : r < 0.91 ? 'moderate' : r < 1.06 ? 'hard' : 'very_hard'
  }
  const highest = Math.max(0, ...stages.filter((s) => !isCooldown(s)).map(stageTarget))
  const r = highest === 0 ? 0 : stageTarget(stage) / highest
  return r < 0.45 ? 'easy' : r < 0.65 ? 'steady' : r < 0.8 ? 'moderate' : r < 0.92 ? 'hard' : 'very_hard'
}

/** How far the 3-s mean power lies from the stage's target, -1 to 1 (30 W
 *  off is the full scale); null without a positive target or a power. */
export function targetDeviation(stage: ProtocolStage | null, power3s: number | null, recording: boolean): number | null {
  const target = stage?.targetWatts ?? 0
  if (!recording || target <= 0 || power3s === null) return null
  return Math.min(1, Math.max(-1, (power3s - target) / 30))
}

export type DeviationClass = 'ok' | 'warn' | 'off'

export function deviationClass(d: number): DeviationClass {
  const size = Math.abs(d)
  return size < 0.33 ? 'ok' : size < 0.66 ? 'warn' : 'off'
}

/** The cadence to show: "—" when unknown or older than 3 s. */
export function cadenceText(cadence: number | null, at: number | null, now: number): string {
  if (cadence === null || at === null || now - at > 3000) return '—'
  return String(Math.round(cadence))
}

/** Whether the trainer holds the stage's power: a session runs, the trainer
 *  accepts a target and the stage has a power target (0 included). */
export function ergActive(phase: string, ftmsAvailable: boolean, stage: ProtocolStage | null): boolean {
  return phase !== 'idle' && ftmsAvailable && stage?.targetWatts !== undefined
}
