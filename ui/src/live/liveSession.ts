// The live-session store: one measurement as the interface sees it, from the
// preview through the recording to the stop. The session controller
// (sessionControl.ts) moves it through its phases; the dashboard, the tiles,
// the chart and the session report's replay read it.
//
// Read interface (what the tiles and the chart may rely on):
//   liveSession                  shallow reactive record; every field but
//                                `history` is replaced whole, never mutated.
//   liveSession.history          readonly HistoryPoint[], oldest first. A plain
//                                array that grows in place: it is NOT reactive.
//   liveSession.historyVersion   number; +1 whenever `history` grows or is
//                                replaced. Watch this (not `history`) to redraw.
//   liveSession.latest           the newest HistoryPoint or null.
//   liveSession.sessionPhase     'idle' | 'preview' | 'recording'; isRecording.
//   liveSession.elapsedSeconds   whole seconds since the preview or recording.
//   liveSession.protocol, currentStageIndex, stageElapsedSeconds; currentStage().
//   liveSession.current*         latest values (null when unknown or not finite).
// Writers: applyReading, replaceHistory (the report's replay), resetLiveSession.
import { shallowReactive } from 'vue'
import type { CyclingDynamics, LiveReading, MetabolicMode } from '../backend/liveRecords'
import type { RpeEntry } from '../backend/sessionRecords'
import { finiteOrNull } from '../ground/numbers'
import type { ProtocolConfig, ProtocolStage } from '../protocols/protocol'
import type { HistoryPoint as DrawnPoint } from './historyPoint'

export type SessionPhase = 'idle' | 'preview' | 'recording'
export type ActivityType = 'cycling' | 'running' | 'rest' | 'general'

export type { CyclingDynamics, MetabolicMode } from '../backend/liveRecords'
export type { RpeEntry } from '../backend/sessionRecords'

/** A breath as the store takes it in: the keys of a "breath-data" reading
 *  (or a stored breath's volume); any may be missing, null or not finite. */
export type BreathInput = { readonly [K in keyof LiveReading]?: unknown } & { readonly breathVolumeMl?: unknown }

/** One breath as the interface keeps it: what the tiles and the chart read,
 *  and the values before smoothing and the gas fractions. */
export interface HistoryPoint extends DrawnPoint {
  vo2Raw: number | null
  vco2Raw: number | null
  rerRaw: number | null
  fatPctRaw: number | null
  carbPctRaw: number | null
  caloriesPerMinRaw: number | null
  breathRateRaw: number | null
  minuteVentilationRaw: number | null
  deviceRer: number | null
  etO2Pct: number | null
  etCo2Pct: number | null
  feO2Pct: number | null
  feCo2Pct: number | null
}

export interface RpeCue {
  stageIndex: number
  stageName: string
}

function initialState() {
  return {
    sessionPhase: 'idle' as SessionPhase,
    isRecording: false,
    currentSessionId: null as string | null,
    activityType: 'general' as ActivityType,
    protocol: null as ProtocolConfig | null,
    currentStageIndex: 0,
    stageElapsedSeconds: 0,
    elapsedSeconds: 0,
    breathCount: 0,
    currentVo2: null as number | null,
    currentVco2: null as number | null,
    currentRer: null as number | null,
    currentCalories: null as number | null,
    currentFatPct: null as number | null,
    currentCarbPct: null as number | null,
    currentBreathRate: null as number | null,
    currentTidalVolumeMl: null as number | null,
    currentMinuteVentilation: null as number | null,
    currentOxygenPct: null as number | null,
    currentCo2Pct: null as number | null,
    currentPressureHpa: null as number | null,
    currentHr: null as number | null,
    currentPower: null as number | null,
    currentCadence: null as number | null,
    currentBalanceLeft: null as number | null,
    currentBalanceRight: null as number | null,
    currentDynamics: null as CyclingDynamics | null,
    currentPower3s: null as number | null,
    lastCadenceAt: null as number | null,
    history: [] as HistoryPoint[] as readonly HistoryPoint[],
    historyVersion: 0,
    latest: null as HistoryPoint | null,
    error: null as string | null,
    lastBreathTime: 0,
    rpeEntries: [] as readonly RpeEntry[],
    rpeCue: null as RpeCue | null,
    protocolNotice: null as string | null,
    metabolicMode: null as MetabolicMode | null,
  }
}

export type LiveSessionState = ReturnType<typeof initialState>

export const liveSession = shallowReactive(initialState())

// Breath counting, outside the reactive state.
let lastBreathNumber: number | null = null
let repeatCount = 0

/** Every field back to its initial value; the version keeps counting up so a
 *  watcher of it sees the emptied history. */
export function resetLiveSessionState(): void {
  const version = liveSession.historyVersion
  Object.assign(liveSession, initialState())
  liveSession.historyVersion = version + 1
  lastBreathNumber = null
  repeatCount = 0
}

const orZero = (value: unknown) => finiteOrNull(value) ?? 0

/** One "breath-data" payload as a history point; `elapsedSeconds` stands in
 *  for a reading without a second. */
export function historyPoint(reading: BreathInput, elapsedSeconds: number): HistoryPoint {
  const r = reading
  return {
    second: finiteOrNull(r.second) ?? elapsedSeconds,
    vo2: orZero(r.vo2),
    vco2: orZero(r.vco2),
    rer: orZero(r.rer),
    caloriesPerMin: orZero(r.caloriesPerMin),
    fatPct: orZero(r.fatPct),
    carbPct: orZero(r.carbPct),
    breathRate: orZero(r.breathRate),
    minuteVentilation: orZero(r.minuteVentilation),
    tidalVolumeMl: finiteOrNull(r.tidalVolumeMl) ?? finiteOrNull(r.breathVolumeMl) ?? 0,
    power: finiteOrNull(r.powerWatts),
    hr: finiteOrNull(r.heartRateBpm),
    cadence: finiteOrNull(r.cadenceRpm),
    vo2Raw: finiteOrNull(r.vo2Raw),
    vco2Raw: finiteOrNull(r.vco2Raw),
    rerRaw: finiteOrNull(r.rerRaw),
    fatPctRaw: finiteOrNull(r.fatPctRaw),
    carbPctRaw: finiteOrNull(r.carbPctRaw),
    caloriesPerMinRaw: finiteOrNull(r.caloriesPerMinRaw),
    breathRateRaw: finiteOrNull(r.breathRateRaw),
    minuteVentilationRaw: finiteOrNull(r.minuteVentilationRaw),
    deviceRer: finiteOrNull(r.deviceRer),
    etO2Pct: finiteOrNull(r.endTidalO2Pct),
    etCo2Pct: finiteOrNull(r.endTidalCo2Pct),
    feO2Pct: finiteOrNull(r.oxygenPct),
    feCo2Pct: finiteOrNull(r.carbonDioxidePct),
  }
}

/** Appends a point without making the history reactive. */
function appendPoint(point: HistoryPoint): void {
  ;(liveSession.history as HistoryPoint[]).push(point)
  liveSession.latest = point
  liveSession.historyVersion++
}

/** Replaces the whole history (the session report's replay). */
export function replaceHistory(points: HistoryPoint[]): void {
  liveSession.history = points
  liveSession.latest = points.length > 0 ? points[points.length - 1] : null
  liveSession.historyVersion++
}

/** Moves every point of the history by `deltaSeconds` (in place). */
export function shiftHistory(deltaSeconds: number): void {
  for (const point of liveSession.history as HistoryPoint[]) point.second += deltaSeconds
  liveSession.historyVersion++
}

/** Counts a breath: a new analyser breath number counts one, a missing one
 *  counts one, and every fourth repeat of the same number counts one. */
function countBreath(breathNumber: number | null): void {
  if (breathNumber === null) {
    liveSession.breathCount++
  } else if (breathNumber !== lastBreathNumber) {
    lastBreathNumber = breathNumber
    repeatCount = 0
    liveSession.breathCount++
  } else if (++repeatCount >= 4) {
    repeatCount = 0
    liveSession.breathCount++
  }
}

/** Takes one "breath-data" payload into the store. A value that is missing,
 *  null or not finite leaves its current value unknown (null), never 0. */
export function applyReading(reading: BreathInput, now = Date.now()): void {
  if (typeof reading !== 'object' || reading === null) return
  const point = historyPoint(reading, liveSession.elapsedSeconds)
  appendPoint(point)
  countBreath(finiteOrNull(reading.breathCount))
  liveSession.lastBreathTime = now
  liveSession.currentVo2 = finiteOrNull(reading.vo2)
  liveSession.currentVco2 = finiteOrNull(reading.vco2)
  liveSession.currentRer = finiteOrNull(reading.rer)
  liveSession.currentCalories = finiteOrNull(reading.caloriesPerMin)
  liveSession.currentFatPct = finiteOrNull(reading.fatPct)
  liveSession.currentCarbPct = finiteOrNull(reading.carbPct)
  liveSession.currentBreathRate = finiteOrNull(reading.breathRate)
  liveSession.currentTidalVolumeMl = finiteOrNull(reading.tidalVolumeMl) ?? finiteOrNull(reading.breathVolumeMl)
  liveSession.currentMinuteVentilation = finiteOrNull(reading.minuteVentilation)
  const o2 = finiteOrNull(reading.oxygenPct)
  const co2 = finiteOrNull(reading.carbonDioxidePct)
  const pressure = finiteOrNull(reading.ambientPressureHpa)
  if (o2 !== null) liveSession.currentOxygenPct = o2
  if (co2 !== null) liveSession.currentCo2Pct = co2
  if (pressure !== null) liveSession.currentPressureHpa = pressure
  if (point.hr !== null) liveSession.currentHr = point.hr
  if (point.power !== null) liveSession.currentPower = point.power
  if (point.cadence !== null) liveSession.currentCadence = point.cadence
}

export interface RecordingReadiness {
  ready: boolean
  rangeIssue: boolean
  warmupIssue: boolean
  o2OutOfRange: boolean
  co2OutOfRange: boolean
}

export const READY_MIN_BREATHS = 5
export const READY_MIN_SECONDS = 60

/** Whether the analyser's readings look fit for a recording. An unknown O2 or
 *  CO2 value counts as in range. */
export function recordingReadiness(): RecordingReadiness {
  const o2 = liveSession.currentOxygenPct
  const co2 = liveSession.currentCo2Pct
  const o2OutOfRange = o2 !== null && (o2 < 5 || o2 > 18)
  const co2OutOfRange = co2 !== null && (co2 < 1.5 || co2 > 10)
  const warmupIssue = liveSession.history.length < READY_MIN_BREATHS || liveSession.elapsedSeconds < READY_MIN_SECONDS
  const rangeIssue = o2OutOfRange || co2OutOfRange
  return { ready: !warmupIssue && !rangeIssue, rangeIssue, warmupIssue, o2OutOfRange, co2OutOfRange }
}

export const STALE_AFTER_MS = 10_000

/** Seconds without a breath to show in the stale-data banner, or null when no
 *  banner shows (idle, no breath yet, or the last breath is recent). */
export function staleSeconds(now: number): number | null {
  if (liveSession.sessionPhase === 'idle' || liveSession.lastBreathTime === 0) return null
  const since = now - liveSession.lastBreathTime
  return since > STALE_AFTER_MS ? Math.round(since / 1000) : null
}

/** The protocol's stage at the current index, or null without protocol. */
export function currentStage(): ProtocolStage | null {
  return liveSession.protocol?.stages[liveSession.currentStageIndex] ?? null
}

/** Asks for a perceived-exertion rating of the current stage (or of the free
 *  ride without a protocol). */
export function requestRpe(): void {
  if (liveSession.protocol) {
    liveSession.rpeCue = { stageIndex: liveSession.currentStageIndex, stageName: currentStage()?.name ?? '' }
  } else {
    liveSession.rpeCue = { stageIndex: -1, stageName: 'Free ride' }
  }
}

export function submitRpe(value: number): void {
  const cue = liveSession.rpeCue
  const entry: RpeEntry = { second: liveSession.elapsedSeconds, value }
  if (cue && cue.stageIndex >= 0) {
    entry.stageIndex = cue.stageIndex
    entry.stageName = cue.stageName
  }
  liveSession.rpeEntries = [...liveSession.rpeEntries, entry]
  liveSession.rpeCue = null
}

export function dismissRpe(): void {
  liveSession.rpeCue = null
}
