// The live session's music: one engine and one planner at most. The clips
// load during the preview, the recording arms the music, every tick and stage
// change updates it, and the stop plays the closing clip. A generation
// counter drops a load that completes after a reset.
//
// Music never stands in the session's way: every call the session makes here
// returns normally. An audio failure (a refused automation, a context that
// cannot start) is logged once and the rest of the session runs silent.
import { reactive } from 'vue'
import { errorText, logger } from '../ground/logger'
import type { ProtocolConfig, ProtocolStage } from '../protocols/protocol'
import { DEFAULT_VOLUME, MusicEngine, browserEnvironment, type MusicEnvironment } from './engine'
import { MusicPlanner } from './planner'
import { isMusicStyle, musicAllowed } from './styles'

export const sessionMusicState = reactive({ active: false, muted: false })

let generation = 0
let engine: MusicEngine | null = null
let loading: Promise<void> | null = null
let planner: MusicPlanner | null = null
let environment: MusicEnvironment = browserEnvironment

/** Tests hand in a fake audio context and files. */
export function setMusicEnvironment(env: MusicEnvironment): void {
  environment = env
}

/** At the preview start: loads the chosen style's clips, when music applies. */
export function prepareSessionMusic(config: ProtocolConfig | null | undefined): void {
  resetSessionMusic()
  const style = config?.musicStyle
  if (!isMusicStyle(style) || !musicAllowed(config?.type)) return
  const mine = generation
  loading = MusicEngine.load(style, DEFAULT_VOLUME, environment).then(
    (loaded) => {
      if (mine !== generation) {
        loaded.dispose()
        return
      }
      engine = loaded
      if (sessionMusicState.active) resumeEngine(loaded)
    },
    (err) => {
      if (mine !== generation) return
      logger.warn(`[Music] Failed to load ${style}: ${errorText(err)}`)
      // The session goes on without music: nothing to arm or mute.
      loading = null
      sessionMusicState.active = false
    },
  )
}

/** Forgets the engine and all it planned: the rest of the session is silent. */
function goSilent(): void {
  const failed = engine
  generation++
  engine = null
  loading = null
  planner = null
  sessionMusicState.active = false
  if (!failed) return
  try {
    failed.halt()
  } catch {
    // Closing the context silences whatever halt could not.
  }
  failed.dispose()
}

/** Runs one of the engine's steps; a failure is logged and silences the music. */
function guarded(what: string, step: () => void): void {
  try {
    step()
  } catch (err) {
    logger.warn(`[Music] ${what} failed, the session goes on without music: ${errorText(err)}`)
    goSilent()
  }
}

/** A context that cannot start leaves the session silent (the engine logs why, once). */
function resumeEngine(target: MusicEngine): void {
  void target.resume().then((running) => {
    if (!running && target === engine) goSilent()
  })
}

/** At the recording start. */
export function armSessionMusic(): void {
  if (!loading) return
  sessionMusicState.active = true
  sessionMusicState.muted = false
  if (engine) resumeEngine(engine)
}

export function updateSessionMusic(stages: readonly ProtocolStage[], index: number, stageStartMs: number, now = Date.now()): void {
  const playing = engine
  if (!sessionMusicState.active || !playing) return
  guarded('Update', () => {
    if (!planner) {
      planner = new MusicPlanner(playing.barS)
      resumeEngine(playing)
      playing.setMuted(sessionMusicState.muted)
    }
    playing.apply(planner.update(stages, index, stageStartMs, now))
  })
}

/** At the stop: the closing clip plays and the engine closes itself after it. */
export function finishSessionMusic(): void {
  const playing = engine
  if (playing && planner) {
    const closing = planner
    guarded('Finish', () => {
      playing.apply(closing.stop())
      engine = null // it disposes itself once the closing clip has played
    })
  }
  resetSessionMusic()
}

export function resetSessionMusic(): void {
  generation++
  const stale = engine
  engine = null
  guarded('Close', () => stale?.dispose())
  loading = null
  planner = null
  sessionMusicState.active = false
  sessionMusicState.muted = false
}

export function toggleSessionMusicMute(): void {
  sessionMusicState.muted = !sessionMusicState.muted
  const playing = engine
  if (playing) guarded('Mute', () => playing.setMuted(sessionMusicState.muted))
}

/** Resolves once a started load has completed (or failed). */
export function sessionMusicLoaded(): Promise<void> {
  return loading ?? Promise.resolve()
}

/** The audio surroundings in use (the report's replay plays through the same). */
export function musicEnvironment(): MusicEnvironment {
  return environment
}
