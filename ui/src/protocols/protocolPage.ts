// The protocols page's cards: one per test, with its stage outline.
export interface OutlineStage {
  name: string
  minutes: number
  target: string
}

export interface ProtocolPageEntry {
  id: string
  difficulty: 'easy' | 'moderate' | 'hard'
  needsPower: boolean
  duration: string
  stages: OutlineStage[]
}

const s = (name: string, minutes: number, target: string): OutlineStage => ({ name, minutes, target })

export const PROTOCOL_PAGE: readonly ProtocolPageEntry[] = [
  {
    id: 'rmr', difficulty: 'easy', needsPower: false, duration: '~25 min',
    stages: [s('acclimatize', 5, 'lie_still'), s('settling', 3, 'breathe_normally'), s('measurement', 20, 'breathe_normally')],
  },
  {
    id: 'vo2max_cycling', difficulty: 'hard', needsPower: true, duration: '~15-20 min',
    stages: [s('rest_baseline', 3, 'sit_still'), s('base', 3, 'easy_pedaling'), s('ramp', 10, 'increasing_intensity'), s('cooldown', 5, 'easy')],
  },
  {
    id: 'vo2max_running', difficulty: 'hard', needsPower: false, duration: '~20-30 min',
    stages: [s('warmup', 3, 'walk'), s('base', 3, 'easy_jog'), s('ramp', 15, 'increasing_speed'), s('cooldown', 5, 'walk')],
  },
  {
    id: 'fatmax_cycling', difficulty: 'moderate', needsPower: true, duration: '~30 min',
    stages: [s('rest_baseline', 5, 'sit_still'), s('stages', 20, 'increasing_intensity'), s('cooldown', 3, 'easy')],
  },
  {
    id: 'fatmax_running', difficulty: 'moderate', needsPower: false, duration: '~30 min',
    stages: [s('warmup', 3, 'walk'), s('baseline', 2, 'easy_jog'), s('stages_1_5', 20, 'increasing_speed'), s('cooldown', 3, 'walk')],
  },
  {
    id: 'efficiency', difficulty: 'moderate', needsPower: true, duration: '~20 min',
    stages: [s('warmup', 5, 'easy'), s('baseline', 3, 'rest'), s('steady_state', 10, 'target_intensity'), s('cooldown', 3, 'easy')],
  },
]

export const outlineMinutes = (entry: ProtocolPageEntry) => entry.stages.reduce((sum, st) => sum + st.minutes, 0)
