import { describe, expect, it } from 'vitest'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol, type ProtocolConfig } from '../protocols/protocol'
import { ProtocolClock } from './protocolClock'

// Rest baseline 180 s, Base 180 s, seven 60-s steps 75..225 W, Cool-down 300 s (index 9).
const ramp = () => buildProtocol('vo2max_ramp', DEFAULT_PROTOCOL_PARAMS)
const T0 = 1_000_000

describe('ProtocolClock.tick', () => {
  it('moves to the next stage when its time is up, from where the stage was due to end', () => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    expect(clock.tick(stages, T0 + 179_999)).toBe(false)
    expect(clock.tick(stages, T0 + 180_700)).toBe(true)
    expect([clock.stageIndex, clock.stageStartMs]).toEqual([1, T0 + 180_000])
    expect(clock.stageElapsedS(T0 + 180_700)).toBe(0.7)
    expect(clock.stageElapsedS(T0)).toBe(0)
  })

  it('advances two stages in one tick after the interface was blocked for 2.5 stage lengths', () => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    clock.stageIndex = 2
    clock.stageStartMs = T0
    expect(clock.tick(stages, T0 + 150_000)).toBe(true)
    expect([clock.stageIndex, clock.stageStartMs]).toEqual([4, T0 + 120_000])
    // Both stages left on the way were asked for, the new one not yet.
    expect([...clock.rpeAsked]).toEqual([2, 3])
  })

  it('never ends the last stage by itself', () => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    clock.stageIndex = 9
    expect(clock.tick(stages, T0 + 10_000_000)).toBe(false)
    expect(clock.stageIndex).toBe(9)
    expect(clock.takeCue()).toBeNull()
  })

  it.each([
    // A 60-s ramp stage: the cue comes at the first tick at or after 40 s.
    [39_999, null],
    [40_000, { stageIndex: 2, stageName: '75 W' }],
    [45_000, { stageIndex: 2, stageName: '75 W' }],
  ])('at %i ms into a 60-s stage the cue is %j', (ms, cue) => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    clock.stageIndex = 2
    clock.tick(stages, T0 + ms)
    expect(clock.takeCue()).toEqual(cue)
    expect(clock.takeCue()).toBeNull()
  })

  it('raises the cue of a stage once, also when the stage is left by a jump', () => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    clock.stageIndex = 2
    clock.tick(stages, T0 + 41_000)
    expect(clock.takeCue()?.stageIndex).toBe(2)
    clock.tick(stages, T0 + 42_000)
    expect(clock.skipToCooldown(stages, T0 + 43_000)).toBe(true)
    expect(clock.takeCue()).toBeNull()

    const other = new ProtocolClock(T0)
    other.stageIndex = 3
    other.skipToCooldown(stages, T0 + 5_000)
    expect(other.takeCue()).toEqual({ stageIndex: 3, stageName: '100 W' })
    expect([other.stageIndex, other.stageStartMs]).toEqual([9, T0 + 5_000])
  })
})

describe('ProtocolClock stages by hand', () => {
  it.each([
    ['during the last ramp stage: before the cool-down', 'vo2max_ramp', 8, true, ['225 W', '250 W', 'Cool-down']],
    ['during the cool-down: refused', 'vo2max_ramp', 9, false, ['200 W', '225 W', 'Cool-down']],
    ['without a cool-down: a copy of the running stage appended', 'rmr', 1, true, ['Settling', 'Measurement', 'Settling']],
    ['past the end: refused', 'rmr', 5, false, ['Acclimatization', 'Settling', 'Measurement']],
  ] as const)('%s', (_, type, index, added, lastNames) => {
    const config: ProtocolConfig = buildProtocol(type, DEFAULT_PROTOCOL_PARAMS)
    const before = config.stages.length
    const clock = new ProtocolClock(T0)
    clock.stageIndex = index
    expect(clock.addStage(config, 'metric')).toBe(added)
    expect(config.stages).toHaveLength(before + (added ? 1 : 0))
    expect(config.stages.slice(-3).map((s) => s.name)).toEqual(lastNames)
  })

  it('refuses the jump to the cool-down at or past it, and without one', () => {
    const { stages } = ramp()
    const clock = new ProtocolClock(T0)
    clock.stageIndex = 9
    expect(clock.canSkipToCooldown(stages)).toBe(false)
    expect(clock.skipToCooldown(stages, T0 + 1)).toBe(false)
    expect(clock.stageStartMs).toBe(T0)
    const rest = buildProtocol('rmr', DEFAULT_PROTOCOL_PARAMS).stages
    expect(new ProtocolClock(T0).skipToCooldown(rest, T0 + 1)).toBe(false)
    expect(new ProtocolClock(T0).canAddStage(stages)).toBe(true)
  })
})
