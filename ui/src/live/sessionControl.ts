// The session controller: moves the live-session store through preview,
// recording and stop by calling the back end's session commands, and follows
// the live events while a session runs (liveStreams.ts).
//
// A second click while a start or a stop is on its way does nothing: each
// transition holds a flag until the back end has answered.
import { deviceState } from '../devices/deviceState'
import { stopScanning } from '../devices/scan'
import { invokeCommand } from '../backend/door'
import { exitFullscreen } from '../ground/layout'
import { errorText, logger } from '../ground/logger'
import { armSessionMusic, finishSessionMusic, prepareSessionMusic, resetSessionMusic, updateSessionMusic } from '../music/sessionMusic'
import type { ProtocolConfig } from '../protocols/protocol'
import { renameSession, saveRatings } from '../sessions/storedSessions'
import { liveSession, resetLiveSessionState, shiftHistory, currentStage, type ActivityType, type MetabolicMode } from './liveSession'
import { clearPowerSamples, followBreaths, followSessionStreams, power3sMean } from './liveStreams'
import { endProtocolRun, protocolTick, resumeProtocolRun, startProtocolRun } from './protocolRunner'
import { sessionSavedState } from './sessionSaved'
import { pushTrainerTarget, releaseTrainer } from './trainer'

export const SCAN_SETTLE_MS = 500

export { closeSessionSaved, sessionSavedState } from './sessionSaved'

// Outside the reactive state.
let tickTimer: ReturnType<typeof setInterval> | undefined
let clockOrigin: number | null = null
let subscriptions: (() => void)[] = []
let chartSeekHandler: ((second: number) => void) | null = null
let starting = false
let transitionId = 0

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))
const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1)
const twoDigits = (n: number) => String(n).padStart(2, '0')

/** "07:05" for 425 s. */
export function minutesSeconds(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds))
  return `${twoDigits(Math.floor(s / 60))}:${twoDigits(s % 60)}`
}

/** The saved dialog's proposed name: "Cycling — 07:05". */
export function defaultSessionName(activityType: string, durationSeconds: number): string {
  return `${capitalised(activityType)} — ${minutesSeconds(durationSeconds)}`
}

export function isTransitionRunning(): boolean {
  return starting
}

function stopTimer(): void {
  if (tickTimer !== undefined) clearInterval(tickTimer)
  tickTimer = undefined
}

function endSubscriptions(): void {
  for (const end of subscriptions) end()
  subscriptions = []
}

/** The store back to its start, with the controller's own state. */
export function resetLiveSession(): void {
  resetLiveSessionState()
  clockOrigin = null
  clearPowerSamples()
  endProtocolRun()
}

export function setChartSeekHandler(handler: ((second: number) => void) | null): void {
  chartSeekHandler = handler
}

/** The handler the combined chart calls when a point is chosen, or null. */
export function currentChartSeekHandler(): ((second: number) => void) | null {
  return chartSeekHandler
}

function tick(): void {
  const now = Date.now()
  if (clockOrigin !== null) liveSession.elapsedSeconds = Math.floor((now - clockOrigin) / 1000)
  liveSession.currentPower3s = power3sMean(now)
  if (liveSession.isRecording) protocolTick(now)
}

function startTimer(origin = Date.now()): void {
  stopTimer()
  clockOrigin = origin
  tickTimer = setInterval(tick, 1000)
}

function subscribe(): void {
  subscriptions.push(followSessionStreams())
}

/** What the dashboard follows while it is shown (liveStreams.ts): the breaths,
 *  and the analyser's loss, which stops a running preview or recording. */
export function followLiveView(): () => void {
  return followBreaths(() => {
    if (liveSession.sessionPhase !== 'idle') void stopSession()
  })
}

/** Starts a preview with the demo or the real analyser. */
export async function startPreview(activityType: ActivityType = 'general', protocolConfig?: ProtocolConfig | null): Promise<void> {
  if (starting || liveSession.sessionPhase !== 'idle') return
  starting = true
  const id = ++transitionId
  try {
    resetLiveSession()
    liveSession.activityType = activityType
    liveSession.protocol = protocolConfig ?? null
    prepareSessionMusic(protocolConfig)
    liveSession.error = null
    stopScanning()
    await sleep(SCAN_SETTLE_MS)
    if (deviceState.demoAnalyser) await invokeCommand('start_demo_preview')
    else await invokeCommand('start_preview_session', { recordRaw: deviceState.rawStreamEnabled })
    if (id !== transitionId) return
    liveSession.sessionPhase = 'preview'
    void pushTrainerTarget(currentStage())
    startTimer()
    subscribe()
    try {
      liveSession.metabolicMode = await invokeCommand('get_metabolic_mode')
    } catch (err) {
      logger.warn(`[Session] Failed to fetch initial metabolic mode: ${errorText(err)}`)
    }
    logger.info(`[Session] Preview started (${activityType})`)
  } catch (err) {
    logger.error('[Session] Preview failed:', err)
    liveSession.error = `Failed to start preview: ${errorText(err)}`
  } finally {
    starting = false
  }
}

/** Turns the preview into a recording. */
export async function startRecording(): Promise<void> {
  if (liveSession.sessionPhase !== 'preview') {
    logger.error('[Session] Can only start recording from preview')
    return
  }
  if (starting) return
  starting = true
  const id = transitionId
  try {
    armSessionMusic()
    const config = liveSession.protocol ? { ...liveSession.protocol } : null
    if (config) delete config.jumps
    const sessionId = await invokeCommand('begin_recording', {
      activityType: liveSession.activityType,
      protocolConfig: config ? JSON.stringify(config) : null,
    })
    if (id !== transitionId || liveSession.sessionPhase !== 'preview') {
      // Stopped while the recording was being opened: close it again.
      await invokeCommand('stop_live').catch((e) => logger.error('[Session] Stop failed:', e))
      return
    }
    liveSession.currentSessionId = sessionId
    if (deviceState.demoAnalyser) {
      await renameSession(sessionId, `Demo — ${capitalised(liveSession.activityType)}`).catch((e) =>
        logger.error('Failed to update session:', e),
      )
    }
    liveSession.sessionPhase = 'recording'
    liveSession.isRecording = true
    shiftHistory(-liveSession.elapsedSeconds)
    liveSession.elapsedSeconds = 0
    liveSession.breathCount = 0
    startTimer()
    const now = Date.now()
    liveSession.currentStageIndex = 0
    liveSession.stageElapsedSeconds = 0
    startProtocolRun(now)
    liveSession.protocolNotice = null
    void pushTrainerTarget(currentStage())
    if (liveSession.protocol) updateSessionMusic(liveSession.protocol.stages, 0, now, now)
    logger.info(`[Session] Recording started, session ID: ${sessionId}`)
  } catch (err) {
    logger.error('[Session] Recording start failed:', err)
    resetSessionMusic()
    liveSession.error = `Failed to start recording: ${errorText(err)}`
  } finally {
    starting = false
  }
}

/** What a page that loads in the middle of a preview or a recording takes
 *  over from the back end. */
export interface RunningSession {
  phase: 'preview' | 'recording'
  sessionId: string | null
  elapsedMs: number
  activityType: ActivityType
  protocol: ProtocolConfig | null
  metabolicMode: MetabolicMode | null
}

/** Shows a preview or recording that runs already (this page was loaded
 *  after it began): its clock from the back end's live clock, its protocol at
 *  the stage it has reached, and the live events from now on. The breaths
 *  before the load are not in its chart; the session music does not resume. */
export function resumeSession(running: RunningSession, now = Date.now()): void {
  if (liveSession.sessionPhase !== 'idle') return
  resetLiveSession()
  Object.assign(liveSession, {
    activityType: running.activityType,
    protocol: running.protocol,
    metabolicMode: running.metabolicMode,
    sessionPhase: running.phase,
    isRecording: running.phase === 'recording',
    currentSessionId: running.sessionId,
  })
  const origin = now - running.elapsedMs
  startTimer(origin)
  liveSession.elapsedSeconds = Math.floor(running.elapsedMs / 1000)
  subscribe()
  if (running.phase === 'recording') resumeProtocolRun(origin, now)
  logger.info(`[Session] Took over the running ${running.phase}, session ID: ${running.sessionId}`)
}

/** Ends the preview or the recording; a recording opens the saved dialog. */
export async function stopSession(): Promise<void> {
  if (liveSession.sessionPhase === 'idle') return
  transitionId++
  const wasRecording = liveSession.sessionPhase === 'recording'
  const sessionId = liveSession.currentSessionId
  const rpeEntries = liveSession.rpeEntries
  const activity = liveSession.activityType
  const duration = liveSession.elapsedSeconds
  const breaths = liveSession.breathCount
  liveSession.sessionPhase = 'idle'
  finishSessionMusic()
  void releaseTrainer()
  try {
    if (wasRecording) {
      if (sessionId && rpeEntries.length > 0) {
        try {
          await saveRatings(sessionId, rpeEntries)
          logger.info(`[Session] Saved ${rpeEntries.length} RPE entries`)
        } catch (err) {
          logger.error('[Session] Failed to save RPE data:', err)
        }
      }
      await invokeCommand('stop_live')
      logger.info(`[Session] Stopped recording, session ID: ${sessionId}`)
      Object.assign(sessionSavedState, {
        sessionId,
        defaultName: defaultSessionName(activity, duration),
        durationSeconds: duration,
        breathCount: breaths,
        show: true,
      })
    } else if (!deviceState.demoAnalyser) {
      await invokeCommand('stop_preview')
      logger.info('[Session] Preview stopped')
    }
  } catch (err) {
    logger.error('[Session] Stop failed:', err)
  } finally {
    exitFullscreen()
    stopTimer()
    endSubscriptions()
    resetLiveSession()
  }
}
