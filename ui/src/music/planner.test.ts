import { describe, expect, it } from 'vitest'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol, type ProtocolStage } from '../protocols/protocol'
import { MusicPlanner, planTransition, stageClip } from './planner'

const BAR = 1.3793125
const ramp = buildProtocol('vo2max_ramp', DEFAULT_PROTOCOL_PARAMS).stages
// Rest baseline 180 s, Base 180 s at 50 W, seven 60-s steps 75..225 W, Cool-down 300 s.
const work = (watts: number, durationS = 60): ProtocolStage => ({ name: `${watts} W`, durationS, targetWatts: watts, instructions: '' })
const rest = (durationS = 180): ProtocolStage => ({ name: 'Rest baseline', durationS, targetWatts: 0, instructions: '' })
const cooldown = (durationS = 300): ProtocolStage => ({ name: 'Cool-down', durationS, targetWatts: 25, instructions: '' })

describe('stageClip', () => {
  it.each([
    ['a single work stage plays l2', [rest(), work(100), cooldown()], ['rest', 'l2', 'cooldown']],
    ['eight work stages climb two by two', ramp, ['rest', 'l1', 'l1', 'l2', 'l2', 'l3', 'l3', 'l4', 'l4', 'cooldown']],
    ['three work stages', [work(100), work(150), work(200)], ['l1', 'l2', 'l3']],
    ['stages without a target rest', [{ name: 'Measurement', durationS: 1200, instructions: '' }], ['rest']],
  ])('%s', (_, stages, clips) => {
    expect(stages.map((_, i) => stageClip(stages, i))).toEqual(clips)
  })
})

describe('planTransition', () => {
  it.each([
    // After the rest baseline: no fill from "rest", a two-bar blend into Base.
    ['rest to the first ramp stage', ramp, 0, 0, { index: 1, clip: 'l1', boundaryMs: 180000, fillAtMs: null, blendAtMs: 177241.375 }],
    // A step up (same level, higher target) gets a one-bar fill.
    ['Base to 75 W', ramp, 1, 180000, { index: 2, clip: 'l1', boundaryMs: 360000, fillAtMs: 358620.6875, blendAtMs: null }],
    ['75 W to 100 W, a new level', ramp, 2, 360000, { index: 3, clip: 'l2', boundaryMs: 420000, fillAtMs: 418620.6875, blendAtMs: null }],
    // Into the cool-down: no work stage follows, so a blend.
    ['225 W to the cool-down', ramp, 8, 720000, { index: 9, clip: 'cooldown', boundaryMs: 780000, fillAtMs: null, blendAtMs: 777241.375 }],
    // Shorter than 2 bars: neither fill nor blend.
    ['a 2-s stage', [work(100, 2), work(200)], 0, 0, { index: 1, clip: 'l3', boundaryMs: 2000, fillAtMs: null, blendAtMs: null }],
    // 3 s lasts 2 bars but not 3: the fill still comes, a blend would not.
    ['a 3-s step up', [work(100, 3), work(200)], 0, 0, { index: 1, clip: 'l3', boundaryMs: 3000, fillAtMs: 3000 - 1379.3125, blendAtMs: null }],
    // Other changes blend only when the next stage lasts 1 bar + (2 bars + 3 s).
    ['work into a 7-s rest', [work(200), rest(7)], 0, 0, { index: 1, clip: 'rest', boundaryMs: 60000, fillAtMs: null, blendAtMs: null }],
    ['work into an 8-s rest', [work(200), rest(8)], 0, 0, { index: 1, clip: 'rest', boundaryMs: 60000, fillAtMs: null, blendAtMs: 57241.375 }],
    ['a lower target on a higher level', [work(200), work(100)], 0, 0, { index: 1, clip: 'l3', boundaryMs: 60000, fillAtMs: 58620.6875, blendAtMs: null }],
    ['a lower target on the same level', [8, 7, 6, 5, 4, 3, 2, 1].map((n) => work(n * 25)), 0, 0, { index: 1, clip: 'l1', boundaryMs: 60000, fillAtMs: null, blendAtMs: 57241.375 }],
  ])('%s', (_, stages, t, startMs, plan) => {
    expect(planTransition(stages, t, startMs, BAR)).toEqual(plan)
  })

  it('is none after the last stage or for a missing one', () => {
    expect(planTransition(ramp, ramp.length - 1, 0, BAR)).toBeNull()
    expect(planTransition(ramp, 42, 0, BAR)).toBeNull()
  })
})

describe('MusicPlanner', () => {
  it('starts the stage clip at once and plans the boundary only within 2 bars + 3 s', () => {
    const p = new MusicPlanner(BAR)
    expect(p.update(ramp, 0, 0, 0)).toEqual([{ type: 'start', clip: 'rest', atMs: 0, fadeS: 0 }])
    // 180000 − (2 bars + 3000 ms) = 174241.375: one ms before, nothing yet.
    expect(p.update(ramp, 0, 0, 174241)).toEqual([])
    expect(p.update(ramp, 0, 0, 174242)).toEqual([
      { type: 'schedule', clip: 'l1', boundaryMs: 180000, fillAtMs: null, blendAtMs: 177241.375, fadeS: 0.08 },
    ])
    // The same plan again, also after its blend began: nothing new.
    expect(p.update(ramp, 0, 0, 178000)).toEqual([])
    // The tick reaches the boundary: the engine switched by itself.
    expect(p.update(ramp, 1, 180000, 180010)).toEqual([])
    expect(p.playing).toEqual({ index: 1, startMs: 180000 })
    expect(p.scheduled).toBeNull()
  })

  it('drops a fill whose time has passed when the plan is first made, keeping the switch', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 1, 180000, 180000)
    expect(p.update(ramp, 1, 180000, 359000)).toEqual([
      { type: 'schedule', clip: 'l1', boundaryMs: 360000, fillAtMs: null, blendAtMs: null, fadeS: 0.08 },
    ])
  })

  it('keeps a fill that was planned in time and is now running', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 1, 180000, 180000)
    p.update(ramp, 1, 180000, 357000)
    expect(p.scheduled?.fillAtMs).toBe(358620.6875)
    expect(p.update(ramp, 1, 180000, 359000)).toEqual([])
  })

  it('crossfades into the cool-down over 1.5 s on a jump, and cancels the pending plan', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 3, 420000, 420000)
    p.update(ramp, 3, 420000, 477000)
    expect(p.scheduled?.index).toBe(4)
    expect(p.update(ramp, 9, 478000, 478000)).toEqual([
      { type: 'cancel' },
      { type: 'start', clip: 'cooldown', atMs: 478000, fadeS: 1.5 },
    ])
  })

  it('reaches the cool-down naturally through the scheduled switch, or with a short fade when the tick skipped it', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 8, 720000, 720000)
    p.update(ramp, 8, 720000, 776000)
    expect(p.update(ramp, 9, 780000, 780500)).toEqual([])

    // The interface was blocked: the played stage's plan never came; the
    // cool-down starts where the stages in between end, so no long crossfade.
    const q = new MusicPlanner(BAR)
    q.update(ramp, 7, 660000, 660000)
    expect(q.update(ramp, 9, 780000, 790000)).toEqual([{ type: 'start', clip: 'cooldown', atMs: 790000, fadeS: 0.08 }])
  })

  it('restarts with a short fade when a stage is added or its start moves, and cancels a plan that no longer holds', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 8, 720000, 720000)
    p.update(ramp, 8, 720000, 776000)
    // A stage is added before the cool-down: the plan into the cool-down goes.
    const added = [...ramp.slice(0, 9), work(250), ramp[9]]
    expect(p.update(added, 8, 720000, 776500)).toEqual([
      { type: 'cancel' },
      { type: 'schedule', clip: 'l4', boundaryMs: 780000, fillAtMs: 778620.6875, blendAtMs: null, fadeS: 0.08 },
    ])
    // Same stage, another start: a new start of its clip.
    const q = new MusicPlanner(BAR)
    q.update(ramp, 2, 360000, 360000)
    expect(q.update(ramp, 2, 365000, 365000)).toEqual([{ type: 'start', clip: 'l1', atMs: 365000, fadeS: 0.08 }])
  })

  it('cancels what is scheduled when the plan moves out of reach', () => {
    const p = new MusicPlanner(BAR)
    p.update(ramp, 2, 360000, 360000)
    p.update(ramp, 2, 360000, 416000)
    // The stage grows longer (a stage was inserted before it ends): out of the lookahead.
    const longer = ramp.map((s, i) => (i === 2 ? { ...s, durationS: 600 } : s))
    expect(p.update(longer, 2, 360000, 416500)).toEqual([{ type: 'cancel' }])
    expect(p.scheduled).toBeNull()
  })

  it('stops once: cancel what is scheduled, then finish with 0.3 s', () => {
    const p = new MusicPlanner(BAR)
    expect(p.stop()).toEqual([])
    const q = new MusicPlanner(BAR)
    q.update(ramp, 0, 0, 0)
    q.update(ramp, 0, 0, 176000)
    expect(q.stop()).toEqual([{ type: 'cancel' }, { type: 'finish', fadeS: 0.3 }])
    expect(q.stop()).toEqual([])
    expect(q.update(ramp, 1, 180000, 180000)).toEqual([])
  })

  it('does nothing for a missing stage', () => {
    expect(new MusicPlanner(BAR).update(ramp, 99, 0, 0)).toEqual([])
  })
})
