// One breath as the live view keeps it, and the rest of the live-session
// state that the metric tiles and the chart read.

export interface HistoryPoint {
  second: number
  vo2: number
  vco2: number
  rer: number
  caloriesPerMin: number
  fatPct: number
  carbPct: number
  breathRate: number
  minuteVentilation: number
  tidalVolumeMl: number
  power: number | null
  hr: number | null
  cadence: number | null
  deviceRer?: number | null
  etO2Pct?: number | null
  etCo2Pct?: number | null
  feO2Pct?: number | null
  feCo2Pct?: number | null
}

export interface RpeMark {
  second: number
  value: number
}

export type SessionPhase = 'idle' | 'preview' | 'recording'

/** The live-session values the tiles read; the live-session store has them
 *  under these names. */
export interface LiveValues {
  sessionPhase: SessionPhase
  activityType: string
  currentVo2: number | null
  currentVco2: number | null
  currentRer: number | null
  currentHr: number | null
  currentPower: number | null
  currentCadence: number | null
  currentCalories: number | null
  currentFatPct: number | null
  currentCarbPct: number | null
  currentBreathRate: number | null
  currentMinuteVentilation: number | null
  currentOxygenPct: number | null
  currentCo2Pct: number | null
  currentPressureHpa: number | null
  stageElapsedSeconds: number
}

/** The protocol stage being run, as far as the tiles need it. */
export interface StageView {
  name?: string | null
  targetWatts?: number | null
}

/** The power target's deviation while recording (computed by the protocol
 *  code) with its colour class. */
export interface PowerDeviation {
  value: number
  cls: 'ok' | 'warn' | 'off'
}

/** A value above 0, else null. */
export function positive(value: number | null | undefined): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null
}
