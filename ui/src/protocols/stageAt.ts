// Where a recorded protocol stood at a second of its recording: the stages
// run one after the other, and a jump to the cool-down (kept in the stored
// configuration) moves on at its moment. Used by the report's replay and by a
// page that takes over a running recording.
import type { ProtocolJump, ProtocolStage } from './protocol'

export interface StageAt {
  index: number
  startS: number
}

/** The stage being run `s` seconds into the recording, with its start. */
export function stageAtSecond(stages: readonly ProtocolStage[], jumps: readonly ProtocolJump[] | undefined, s: number): StageAt | null {
  if (stages.length === 0) return null
  const last = stages.length - 1
  const pending = [...(jumps ?? [])].sort((a, b) => a.atS - b.atS)
  let next = 0
  let index = 0
  let startS = 0
  for (;;) {
    const end = startS + stages[index].durationS
    const jump = pending[next]
    if (jump && jump.atS <= s && (jump.atS < end || index === last)) {
      index = Math.max(0, Math.min(jump.toIndex, last))
      startS = jump.atS
      next++
      continue
    }
    if (index === last || s < end) return { index, startS }
    index++
    startS = end
    while (pending[next] && pending[next].atS < startS) next++
  }
}

