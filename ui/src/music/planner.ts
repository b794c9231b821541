// The music planner: turns the protocol's position (stage, its start, the
// time now) into the actions the audio engine carries out. Every step up gets
// a one-bar fill before its boundary; other changes blend over two bars; the
// boundaries are planned at most 2 bars + 3 s ahead so a stage change made by
// hand (added stage, jump to the cool-down) can still undo the plan.
import { isCooldown, isWorkStage, stageTarget, type ProtocolStage } from '../protocols/protocol'

export type ClipId = 'rest' | 'l1' | 'l2' | 'l3' | 'l4' | 'cooldown' | 'fill' | 'finish'

export interface TransitionPlan {
  index: number
  clip: ClipId
  boundaryMs: number
  fillAtMs: number | null
  blendAtMs: number | null
}

export type MusicAction =
  | { type: 'start'; clip: ClipId; atMs: number; fadeS: number }
  | { type: 'schedule'; clip: ClipId; boundaryMs: number; fillAtMs: number | null; blendAtMs: number | null; fadeS: number }
  | { type: 'cancel' }
  | { type: 'finish'; fadeS: number }

export const SWITCH_FADE_S = 0.08
export const COOLDOWN_FADE_S = 1.5
export const FINISH_FADE_S = 0.3
const LOOKAHEAD_EXTRA_MS = 3000

/** The loop that plays during stage i. */
export function stageClip(stages: readonly ProtocolStage[], i: number): ClipId {
  const stage = stages[i]
  if (stageTarget(stage) <= 0) return 'rest'
  if (isCooldown(stage)) return 'cooldown'
  const work = stages.filter(isWorkStage)
  if (work.length === 1) return 'l2'
  const position = stages.slice(0, i).filter(isWorkStage).length
  return `l${Math.min(4, 1 + Math.floor((4 * position) / work.length))}` as ClipId
}

/** 1 to 4 for the levels "l1".."l4", 0 for every other clip. */
export function clipLevel(clip: ClipId): number {
  const m = /^l(\d)$/.exec(clip)
  return m ? Number(m[1]) : 0
}

/** The switch at the end of stage t (started at startMs), or null when stage
 *  t or the one after it is missing. */
export function planTransition(stages: readonly ProtocolStage[], t: number, startMs: number, barS: number): TransitionPlan | null {
  const stage = stages[t]
  const next = stages[t + 1]
  if (!stage || !next) return null
  const barMs = barS * 1000
  const boundaryMs = startMs + stage.durationS * 1000
  const clip = stageClip(stages, t + 1)
  const fromClip = stageClip(stages, t)
  const stepUp = clipLevel(clip) > clipLevel(fromClip) || stageTarget(next) > stageTarget(stage)
  let fillAtMs: number | null = null
  let blendAtMs: number | null = null
  if (isWorkStage(next) && stepUp && fromClip !== 'rest' && stage.durationS >= 2 * barS) {
    fillAtMs = boundaryMs - barMs
  } else if (stage.durationS >= 3 * barS && next.durationS >= barS + (2 * barS + 3)) {
    blendAtMs = boundaryMs - 2 * barMs
  }
  return { index: t + 1, clip, boundaryMs, fillAtMs, blendAtMs }
}

const samePlan = (a: TransitionPlan | null, b: TransitionPlan | null) =>
  a !== null &&
  b !== null &&
  a.index === b.index &&
  a.clip === b.clip &&
  a.boundaryMs === b.boundaryMs &&
  a.fillAtMs === b.fillAtMs &&
  a.blendAtMs === b.blendAtMs

export class MusicPlanner {
  readonly barS: number
  playing: { index: number; startMs: number } | null = null
  scheduled: TransitionPlan | null = null
  stopped = false

  constructor(barS: number) {
    this.barS = barS
  }

  /** Whether stage `index` starting at `startMs` is where the played stages
   *  end by themselves: each stage in between ran its full length. */
  private naturalEnd(stages: readonly ProtocolStage[], index: number, startMs: number): boolean {
    const playing = this.playing
    if (!playing || index <= playing.index) return false
    let due = playing.startMs
    for (let i = playing.index; i < index; i++) due += (stages[i]?.durationS ?? 0) * 1000
    return due === startMs
  }

  update(stages: readonly ProtocolStage[], index: number, stageStartMs: number, now: number): MusicAction[] {
    if (this.stopped || !stages[index]) return []
    const actions: MusicAction[] = []
    const clip = stageClip(stages, index)
    if (this.playing === null) {
      actions.push({ type: 'start', clip, atMs: now, fadeS: 0 })
    } else if (this.playing.index !== index || this.playing.startMs !== stageStartMs) {
      const plan = this.scheduled
      this.scheduled = null
      const switched = plan !== null && plan.index === index && plan.boundaryMs === stageStartMs
      if (!switched) {
        if (plan) actions.push({ type: 'cancel' })
        const jump = clip === 'cooldown' && !this.naturalEnd(stages, index, stageStartMs)
        actions.push({ type: 'start', clip, atMs: now, fadeS: jump ? COOLDOWN_FADE_S : SWITCH_FADE_S })
      }
    }
    this.playing = { index, startMs: stageStartMs }

    const lookaheadMs = 2 * this.barS * 1000 + LOOKAHEAD_EXTRA_MS
    const plan = planTransition(stages, index, stageStartMs, this.barS)
    if (plan === null || plan.boundaryMs <= now || plan.boundaryMs - now > lookaheadMs) {
      if (this.scheduled && !samePlan(this.scheduled, plan)) {
        actions.push({ type: 'cancel' })
        this.scheduled = null
      }
      return actions
    }
    const previous = this.scheduled
    if (plan.fillAtMs !== null && plan.fillAtMs < now && previous?.fillAtMs !== plan.fillAtMs) plan.fillAtMs = null
    if (plan.blendAtMs !== null && plan.blendAtMs < now && previous?.blendAtMs !== plan.blendAtMs) plan.blendAtMs = null
    if (samePlan(previous, plan)) return actions
    if (previous) actions.push({ type: 'cancel' })
    actions.push({
      type: 'schedule',
      clip: plan.clip,
      boundaryMs: plan.boundaryMs,
      fillAtMs: plan.fillAtMs,
      blendAtMs: plan.blendAtMs,
      fadeS: SWITCH_FADE_S,
    })
    this.scheduled = plan
    return actions
  }

  stop(): MusicAction[] {
    if (this.stopped) return []
    this.stopped = true
    const actions: MusicAction[] = []
    if (this.scheduled) actions.push({ type: 'cancel' })
    if (this.playing) actions.push({ type: 'finish', fadeS: FINISH_FADE_S })
    this.scheduled = null
    return actions
  }
}
