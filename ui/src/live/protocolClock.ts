// The protocol's clock during a recording: which stage runs and since when,
// the rating cues it raised, added stages and the jump to the cool-down. The
// next stage starts where the previous one was due to end, so a late tick
// never stretches the protocol; the last stage runs until the stop.
import { cooldownIndex, isCooldown, nextRampStage, type ProtocolConfig, type ProtocolStage, type Units } from '../protocols/protocol'
import type { RpeCue } from './liveSession'

export const RPE_LEAD_S = 20

export class ProtocolClock {
  stageIndex = 0
  stageStartMs: number
  rpeAsked = new Set<number>()
  pendingCue: RpeCue | null = null

  constructor(startMs: number) {
    this.stageStartMs = startMs
  }

  stageElapsedS(now: number): number {
    return Math.max(0, (now - this.stageStartMs) / 1000)
  }

  raiseRpeCue(stages: readonly ProtocolStage[], index: number): void {
    const stage = stages[index]
    if (!stage || this.rpeAsked.has(index)) return
    this.rpeAsked.add(index)
    this.pendingCue = { stageIndex: index, stageName: stage.name }
  }

  takeCue(): RpeCue | null {
    const cue = this.pendingCue
    this.pendingCue = null
    return cue
  }

  /** Moves on when stages are due; true when the stage changed. */
  tick(stages: readonly ProtocolStage[], now: number): boolean {
    const running = () => this.stageIndex < stages.length - 1
    if (running() && stages[this.stageIndex].durationS - this.stageElapsedS(now) <= RPE_LEAD_S) {
      this.raiseRpeCue(stages, this.stageIndex)
    }
    let changed = false
    while (running() && now - this.stageStartMs >= stages[this.stageIndex].durationS * 1000) {
      this.raiseRpeCue(stages, this.stageIndex)
      this.stageStartMs += stages[this.stageIndex].durationS * 1000
      this.stageIndex++
      changed = true
    }
    return changed
  }

  canAddStage(stages: readonly ProtocolStage[]): boolean {
    const stage = stages[this.stageIndex]
    return !!stage && !isCooldown(stage)
  }

  canSkipToCooldown(stages: readonly ProtocolStage[]): boolean {
    const cool = cooldownIndex(stages)
    return cool >= 0 && this.stageIndex < cool
  }

  /** One stage more, before a closing cool-down; false when refused. */
  addStage(config: ProtocolConfig, units: Units): boolean {
    const stages = config.stages
    const current = stages[this.stageIndex]
    if (!current || isCooldown(current)) return false
    const stage = nextRampStage(config, current, units)
    if (!stage) return false
    if (isCooldown(stages[stages.length - 1])) stages.splice(stages.length - 1, 0, stage)
    else stages.push(stage)
    return true
  }

  skipToCooldown(stages: readonly ProtocolStage[], now: number): boolean {
    if (!this.canSkipToCooldown(stages)) return false
    this.raiseRpeCue(stages, this.stageIndex)
    this.stageIndex = cooldownIndex(stages)
    this.stageStartMs = now
    return true
  }
}
