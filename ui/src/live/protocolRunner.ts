// Running the protocol during a recording: the clock's position in the
// store, rating cues, added stages and the jump to the cool-down (both kept
// in the stored configuration), the trainer's target at every stage change,
// the music that follows the stages, and the cadence watch that ends a power
// ramp when the rider stops pedalling under ERG.
import { deviceState } from '../devices/deviceState'
import { invokeCommand } from '../backend/door'
import { errorText, logger } from '../ground/logger'
import { updateSessionMusic } from '../music/sessionMusic'
import { personsStore } from '../persons/personsStore'
import { WATCHDOG_PROTOCOLS, cooldownIndex, isCooldown, isWorkStage, type ProtocolConfig, type Units } from '../protocols/protocol'
import { stageAtSecond } from '../protocols/stageAt'
import { currentStage, liveSession } from './liveSession'
import { ProtocolClock } from './protocolClock'
import { pushTrainerTarget } from './trainer'

export const CADENCE_GOOD_RPM = 60
export const CADENCE_LOST_MS = 5000
export const CADENCE_NOTICE = 'runner.notice.cadence_abort'

let clock: ProtocolClock | null = null
let recordingStartMs = 0
const cadenceWatch = { armed: false, lastGoodCadenceAt: null as number | null }

/** At the recording start: a new clock when there is a protocol. */
export function startProtocolRun(now: number): void {
  recordingStartMs = now
  clock = liveSession.protocol ? new ProtocolClock(now) : null
  resetCadenceWatch()
}

/** A recording that runs already (the page was loaded after it began): the
 *  clock stands at the stage reached `now`, with the stored jumps; the
 *  stages before it have had their rating cue. */
export function resumeProtocolRun(startMs: number, now: number): void {
  startProtocolRun(startMs)
  const config = liveSession.protocol
  if (!clock || !config) return
  const at = stageAtSecond(config.stages, config.jumps, (now - startMs) / 1000)
  if (!at) return
  clock.stageIndex = at.index
  clock.stageStartMs = startMs + at.startS * 1000
  for (let i = 0; i < at.index; i++) clock.rpeAsked.add(i)
  liveSession.currentStageIndex = clock.stageIndex
  liveSession.stageElapsedSeconds = Math.floor(clock.stageElapsedS(now))
}

/** The clock dropped and the cadence watch reset (the store's reset). */
export function endProtocolRun(): void {
  clock = null
  resetCadenceWatch()
}

export function protocolClock(): ProtocolClock | null {
  return clock
}

function resetCadenceWatch(): void {
  cadenceWatch.armed = false
  cadenceWatch.lastGoodCadenceAt = null
}

/** The one-second tick of a recording with a protocol. */
export function protocolTick(now: number): void {
  const config = liveSession.protocol
  if (!clock || !config) return
  const changed = clock.tick(config.stages, now)
  updateProtocolPosition(now, changed)
  checkCadenceWatch(now)
}

export function updateProtocolPosition(now: number, changed: boolean): void {
  const config = liveSession.protocol
  if (!clock || !config) return
  liveSession.currentStageIndex = clock.stageIndex
  liveSession.stageElapsedSeconds = Math.floor(clock.stageElapsedS(now))
  const cue = clock.takeCue()
  if (cue) liveSession.rpeCue = cue
  if (changed) void pushTrainerTarget(currentStage())
  updateSessionMusic(config.stages, clock.stageIndex, clock.stageStartMs, now)
}

export function canAddStageNow(): boolean {
  const stage = currentStage()
  return liveSession.isRecording && !!stage && !isCooldown(stage)
}

export function canGoToCooldown(): boolean {
  const config = liveSession.protocol
  return liveSession.isRecording && !!config && liveSession.currentStageIndex < cooldownIndex(config.stages)
}

export async function persistProtocolConfig(config: ProtocolConfig): Promise<void> {
  const sessionId = liveSession.currentSessionId
  if (!sessionId) return
  await invokeCommand('update_session_protocol_config', { sessionId, protocolConfig: JSON.stringify(config) }).catch((e) =>
    logger.warn(`[Session] Failed to persist protocol: ${errorText(e)}`),
  )
}

export function addProtocolStage(now = Date.now()): boolean {
  const config = liveSession.protocol
  if (!clock || !config) return false
  const units: Units = personsStore.activePerson?.units === 'imperial' ? 'imperial' : 'metric'
  const next = { ...config, stages: [...config.stages] }
  if (!clock.addStage(next, units)) return false
  liveSession.protocol = next
  void persistProtocolConfig(next)
  void pushTrainerTarget(currentStage())
  updateSessionMusic(next.stages, clock.stageIndex, clock.stageStartMs, now)
  return true
}

function recordJump(now: number): void {
  const config = liveSession.protocol
  if (!clock || !config) return
  const next = { ...config, jumps: [...(config.jumps ?? []), { atS: (now - recordingStartMs) / 1000, toIndex: clock.stageIndex }] }
  liveSession.protocol = next
  void persistProtocolConfig(next)
}

export function goToCooldown(now = Date.now()): boolean {
  const config = liveSession.protocol
  if (!clock || !config || !clock.skipToCooldown(config.stages, now)) return false
  recordJump(now)
  updateProtocolPosition(now, true)
  return true
}

/** A "power-data" record while recording. */
export function feedCadence(cadenceRpm: number | null, now: number): void {
  if (isWorkStage(currentStage()) && cadenceRpm !== null && cadenceRpm >= CADENCE_GOOD_RPM) {
    cadenceWatch.armed = true
    cadenceWatch.lastGoodCadenceAt = now
  }
  checkCadenceWatch(now)
}

export function checkCadenceWatch(now: number): void {
  const type = liveSession.protocol?.type
  const last = cadenceWatch.lastGoodCadenceAt
  const trips =
    liveSession.isRecording &&
    deviceState.ftmsAvailable &&
    !!type &&
    WATCHDOG_PROTOCOLS.includes(type) &&
    isWorkStage(currentStage()) &&
    cadenceWatch.armed &&
    last !== null &&
    now - last >= CADENCE_LOST_MS
  if (!trips) return
  logger.info('[Session] Cadence dropped under ERG — ending the test into the cool-down')
  goToCooldown(now)
  liveSession.protocolNotice = CADENCE_NOTICE
}

/** The stage's remaining time as "m:ss", never below "0:00". */
export function remainingText(durationS: number, elapsedS: number): string {
  const left = Math.max(0, Math.floor(durationS - elapsedS))
  return `${Math.floor(left / 60)}:${String(left % 60).padStart(2, '0')}`
}
