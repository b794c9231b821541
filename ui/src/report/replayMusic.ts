// The replay's music: its own engine and planner, apart from the live
// session's, following the stored protocol's stages (and the stage jumps made
// during the recording) at the second being replayed.
import { reactive } from 'vue'
import { errorText, logger } from '../ground/logger'
import type { ProtocolConfig, ProtocolJump, ProtocolStage } from '../protocols/protocol'
import { stageAtSecond } from '../protocols/stageAt'
import { MusicEngine, type MusicEnvironment } from '../music/engine'
import { MusicPlanner } from '../music/planner'
import { musicEnvironment } from '../music/sessionMusic'
import { isMusicStyle } from '../music/styles'

/** The style to replay with: a known one, stored with a protocol that allows music and has stages. */
export function replayMusicStyle(config: ProtocolConfig | null | undefined): string | null {
  if (!config || !isMusicStyle(config.musicStyle)) return null
  if (!config.type || config.type === 'rmr') return null
  return Array.isArray(config.stages) && config.stages.length > 0 ? config.musicStyle : null
}

export class ReplayMusic {
  private readonly style: string
  private readonly stages: readonly ProtocolStage[]
  private readonly jumps: readonly ProtocolJump[]
  private readonly env: MusicEnvironment
  private engine: MusicEngine | null = null
  private planner: MusicPlanner | null = null
  private loading: Promise<void> | null = null
  // Engines playing their closing clip; they close themselves, or with the player.
  private closing: MusicEngine[] = []
  private origin = 0
  private muted = false
  private disposed = false

  constructor(style: string, config: Pick<ProtocolConfig, 'stages' | 'jumps'>, env: MusicEnvironment = musicEnvironment()) {
    this.style = style
    this.stages = config.stages
    this.jumps = config.jumps ?? []
    this.env = env
  }

  /** Starts the music at second `s` of the recording. */
  play(s: number): void {
    if (this.disposed) return
    this.origin = this.env.wallNow() - s * 1000
    this.planner = null
    if (!this.engine || this.engine.isDisposed) {
      this.engine = null
      this.load()
    }
    if (this.engine) void this.engine.resume()
    this.tick(s)
  }

  /** The replay has reached second `s`. */
  tick(s: number): void {
    const engine = this.engine
    if (!engine || engine.isDisposed) return
    const at = stageAtSecond(this.stages, this.jumps, s)
    if (!at) return
    if (!this.planner) {
      this.planner = new MusicPlanner(engine.barS)
      void engine.resume()
      engine.setMuted(this.muted)
    }
    engine.apply(this.planner.update(this.stages, at.index, this.origin + at.startS * 1000, this.env.wallNow()))
  }

  pause(): void {
    if (this.engine && !this.engine.isDisposed) this.engine.halt()
    this.planner = null
  }

  /** The replay reached its last breath: the closing clip plays out. */
  end(): void {
    if (!this.engine || !this.planner) return
    this.engine.apply(this.planner.stop())
    this.closing = this.closing.filter((e) => !e.isDisposed)
    this.closing.push(this.engine)
    this.engine = null
    this.planner = null
  }

  setMuted(muted: boolean): void {
    this.muted = muted
    if (this.engine && !this.engine.isDisposed) this.engine.setMuted(muted)
  }

  dispose(): void {
    this.disposed = true
    this.engine?.dispose()
    for (const e of this.closing) e.dispose()
    this.engine = null
    this.planner = null
    this.closing = []
  }

  /** Resolves once a started load has completed or failed. */
  loaded(): Promise<void> {
    return this.loading ?? Promise.resolve()
  }

  private load(): void {
    if (this.loading) return
    this.loading = MusicEngine.load(this.style, undefined, this.env).then(
      (engine) => {
        this.loading = null
        if (this.disposed) engine.dispose()
        else this.engine = engine
      },
      (err) => {
        this.loading = null
        logger.warn(`[Music] Replay: failed to load ${this.style}: ${errorText(err)}`)
      },
    )
  }
}

/** What the replay tells its music. */
export interface ReplayMusicHooks {
  start(second: number): void
  advance(second: number): void
  end(): void
  pause(): void
}

/** The report page's music: the mute flag and at most one player for the shown configuration. */
export function createReplayMusic(env?: MusicEnvironment) {
  const state = reactive({ muted: false, style: null as string | null })
  let config: ProtocolConfig | null = null
  let player: ReplayMusic | null = null

  function dispose() {
    player?.dispose()
    player = null
  }

  return {
    state,
    /** A new configuration: the old player goes. */
    setConfig(next: ProtocolConfig | null) {
      dispose()
      config = next
      state.style = replayMusicStyle(next)
    },
    start(second: number) {
      if (!state.style || !config) return
      player ??= new ReplayMusic(state.style, config, env)
      player.setMuted(state.muted)
      player.play(Math.max(0, second))
    },
    advance: (second: number) => player?.tick(second),
    end: () => player?.end(),
    pause: () => player?.pause(),
    toggleMute() {
      state.muted = !state.muted
      player?.setMuted(state.muted)
    },
    dispose,
    loaded: () => player?.loaded() ?? Promise.resolve(),
  }
}
