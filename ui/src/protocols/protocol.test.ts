import { describe, expect, it } from 'vitest'
import {
  buildProtocol,
  cadenceText,
  cooldownIndex,
  deviationClass,
  ergActive,
  nextRampStage,
  personalizeParams,
  protocolTotals,
  stageCue,
  targetDeviation,
  topPower,
  type ProtocolStage,
} from './protocol'
import { PROTOCOL_FIELDS, stepField } from './protocolFields'

describe('personalizeParams', () => {
  it.each([
    // weight, ftp, stepWatts, startWatts, top, stepCount, steadyStateWatts
    [70, null, 25, 55, 225, 8, 125],
    [70, 250, 25, 50, 300, 11, 150],
    [null, null, 25, 60, 240, 8, 135], // a missing weight counts as 75 kg
    [64.9, null, 20, 50, 210, 9, 115],
    [65, null, 25, 50, 210, 7, 115],
    [85, null, 30, 70, 270, 8, 155],
    [50, 60, 20, 10, 70, 4, 35],
    [40, 30, 20, 5, 35, 3, 20],
    [40, 10, 20, 0, 10, 2, 5], // never fewer than two steps
  ])('%s kg, FTP %s', (weight, ftp, stepWatts, startWatts, top, stepCount, steady) => {
    const p = personalizeParams(weight, ftp)
    expect(p).toMatchObject({ stepWatts, startWatts, stepCount, steadyStateWatts: steady })
    if (stepCount > 2) expect(Math.abs(topPower(p) - top)).toBeLessThanOrEqual(stepWatts / 2)
    // Speeds and times keep the defaults.
    expect(p).toMatchObject({ stageMinutes: 5, rampStageSeconds: 60, startSpeedKmh: 6, stepSpeedKmh: 1, runStageMinutes: 3 })
  })
})

const base = personalizeParams(70, null)

describe('buildProtocol', () => {
  it('builds the cycling ramp: rest, base, ramp steps named by their watts, cool-down at half the start', () => {
    const c = buildProtocol('vo2max_ramp', base)
    expect(c.type).toBe('vo2max_ramp')
    expect(c.inputMode).toBe('power')
    expect(c.stages.map((s) => [s.name, s.durationS, s.targetWatts])).toEqual([
      ['Rest baseline', 180, 0],
      ['Base', 180, 55],
      ['80 W', 60, 80],
      ['105 W', 60, 105],
      ['130 W', 60, 130],
      ['155 W', 60, 155],
      ['180 W', 60, 180],
      ['205 W', 60, 205],
      ['230 W', 60, 230],
      ['Cool-down', 300, 27],
    ])
    expect(c.stages[1].instructions).toBe('Pedal at 55 W, 80–90 rpm.')
    expect(c.stages[2].instructions).toBe('Maintain 80 W.')
    expect(c.stages[9].instructions).toBe('Easy spin to cool down.')
    expect(protocolTotals(c.stages)).toEqual({ durationS: 180 + 180 + 7 * 60 + 300, peakWatts: 230 })
  })

  it.each([
    [2, 1],
    [1, 1],
    [3, 2],
  ])('a ramp of %i steps has %i ramp stage(s)', (stepCount, ramps) => {
    const stages = buildProtocol('vo2max_ramp', { ...base, stepCount }).stages
    expect(stages.length).toBe(2 + ramps + 1)
  })

  it('builds the FatMax test with numbered stages of stageMinutes', () => {
    const stages = buildProtocol('fatmax_gxt', { ...base, stepCount: 3, stageMinutes: 4 }).stages
    expect(stages.map((s) => [s.name, s.durationS, s.targetWatts, s.instructions])).toEqual([
      ['Rest baseline', 300, 0, 'Sit still, breathe normally.'],
      ['Stage 1 — 55 W', 240, 55, 'Pedal at 55 W. Steady cadence.'],
      ['Stage 2 — 80 W', 240, 80, 'Pedal at 80 W. Steady cadence.'],
      ['Stage 3 — 105 W', 240, 105, 'Pedal at 105 W. Steady cadence.'],
      ['Cool-down', 180, 27, 'Easy spin to cool down.'],
    ])
  })

  it('builds the efficiency test around the steady-state power', () => {
    const stages = buildProtocol('efficiency', { ...base, steadyStateWatts: 125 }).stages
    expect(stages.map((s) => [s.name, s.durationS, s.targetWatts, s.instructions])).toEqual([
      ['Warm-up', 300, 50, 'Easy spin to warm up.'],
      ['Rest baseline', 180, 0, 'Stop pedaling. Sit still.'],
      ['Steady state', 600, 125, 'Maintain exactly 125 W.'],
      ['Cool-down', 180, 37, 'Easy spin to cool down.'],
    ])
  })

  it('builds the resting test without targets', () => {
    const c = buildProtocol('rmr', base)
    expect(c.stages.map((s) => [s.name, s.durationS])).toEqual([
      ['Acclimatization', 300],
      ['Settling', 180],
      ['Measurement', 1200],
    ])
    expect(c.stages.every((s) => s.targetWatts === undefined && s.targetSpeedKmh === undefined)).toBe(true)
    // Catalogue "~25 min" against the built 28 min: each place as written.
    expect(protocolTotals(c.stages).durationS).toBe(1680)
  })

  it.each([
    ['metric', 'Stage 1 — 6.0 km/h', 'Walk/jog at 6.0 km/h. Breathe normally.', 'Run at 7.0 km/h.'],
    ['imperial', 'Stage 1 — 3.7 mph', 'Walk/jog at 3.7 mph. Breathe normally.', 'Run at 4.3 mph.'],
  ] as const)('names running stages in %s units', (units, first, warmup, second) => {
    const c = buildProtocol('vo2max_run_ramp', { ...base, stepCount: 2 }, units)
    expect(c.inputMode).toBe('speed')
    expect(c.stages.map((s) => s.targetSpeedKmh)).toEqual([6, 6, 7, 6])
    expect(c.stages[0].instructions).toBe(warmup)
    expect(c.stages[1].name).toBe(first)
    expect(c.stages[2].instructions).toBe(second)
    expect(c.stages[3].name).toBe('Cool-down')
    expect(c.stages.map((s) => s.durationS)).toEqual([180, 180, 180, 300])
    expect(protocolTotals(c.stages).peakWatts).toBe(0)
    expect(buildProtocol('fatmax_run_gxt', { ...base, stepCount: 2 }, units).stages).toEqual(c.stages)
  })
})

describe('nextRampStage', () => {
  it.each([
    ['one-step power ramp adds 25 W', 'fatmax_gxt', 1, { name: 'Stage 2 — 80 W', targetWatts: 80, durationS: 300 }],
    ['a two-step ramp adds its step', 'vo2max_ramp', 1, { name: '105 W', targetWatts: 105, durationS: 60, instructions: 'Maintain 105 W.' }],
    ['a ramp adds its own step', 'vo2max_ramp', 3, { name: '130 W', targetWatts: 130, durationS: 60 }],
    ['FatMax numbers the new stage', 'fatmax_gxt', 2, { name: 'Stage 3 — 105 W', targetWatts: 105, instructions: 'Pedal at 105 W. Steady cadence.' }],
    ['running steps by its speed step', 'vo2max_run_ramp', 2, { name: 'Stage 3 — 8.0 km/h', targetSpeedKmh: 8, instructions: 'Run at 8.0 km/h.' }],
    ['a one-stage run adds 1 km/h', 'fatmax_run_gxt', 1, { name: 'Stage 2 — 7.0 km/h', targetSpeedKmh: 7 }],
  ] as const)('%s', (_, type, stepCount, expected) => {
    const config = buildProtocol(type, { ...base, stepCount })
    expect(nextRampStage(config, config.stages[1], 'metric')).toMatchObject(expected)
  })

  it('copies the current stage for protocols without a ramp, and gives none without work stages', () => {
    const rmr = buildProtocol('rmr', base)
    expect(nextRampStage(rmr, rmr.stages[2], 'metric')).toEqual(rmr.stages[2])
    const empty = { type: 'vo2max_ramp' as const, inputMode: 'power' as const, stages: [rmr.stages[0]] }
    expect(nextRampStage(empty, null, 'metric')).toBeNull()
  })
})

const st = (name: string, watts?: number, speed?: number): ProtocolStage => ({
  name, durationS: 60, targetWatts: watts, targetSpeedKmh: speed, instructions: '',
})

describe('stageCue', () => {
  const ramp = [st('Rest baseline', 0), st('Base', 100), st('150 W', 150), st('200 W', 200), st('250 W', 250), st('300 W', 300), st('Cool-down', 150)]
  it.each([
    ['rest stage (no work)', 0, null, null],
    ['first work stage', 1, null, 'warmup'],
    ['cool-down', 6, null, 'cooldown'],
    ['150/300 = 0.5 without FTP', 2, null, 'steady'],
    ['200/300 without FTP', 3, null, 'moderate'],
    ['250/300 without FTP', 4, null, 'hard'],
    ['300/300 without FTP', 5, null, 'very_hard'],
    ['150/250 FTP = 0.6', 2, 250, 'steady'],
    ['200/250 FTP = 0.8', 3, 250, 'moderate'],
    ['250/250 FTP = 1.0', 4, 250, 'hard'],
    ['300/250 FTP = 1.2', 5, 250, 'very_hard'],
    ['150/400 FTP', 2, 400, 'easy'],
    ['missing stage', 9, null, null],
  ] as const)('%s', (_, index, ftp, cue) => {
    expect(stageCue(ramp, index, ftp)).toBe(cue)
  })

  it('calls a stage named Warm-up the warm-up, and grades speeds against the highest speed', () => {
    const run = [st('Warm-up', undefined, 6), st('Stage 1', undefined, 6), st('Stage 2', undefined, 10), st('Cool-down', undefined, 6)]
    expect(stageCue(run, 0, 250)).toBe('warmup')
    expect(stageCue(run, 1, 250)).toBe('steady') // 6/10 against the highest speed (no power target)
    expect(stageCue(run, 2, null)).toBe('very_hard')
    expect(cooldownIndex(run)).toBe(3)
    expect(cooldownIndex(run.slice(0, 3))).toBe(-1)
  })
})

describe('target deviation', () => {
  it.each([
    [200, 200, true, 0, 'ok'],
    [209, 200, true, 0.3, 'ok'],
    [210, 200, true, 1 / 3, 'warn'],
    [180, 200, true, -2 / 3, 'off'],
    [150, 200, true, -1, 'off'],
    [300, 200, true, 1, 'off'],
  ] as const)('power %i against %i W', (power, target, recording, d, cls) => {
    const dev = targetDeviation(st('x', target), power, recording)!
    expect(dev).toBeCloseTo(d, 10)
    expect(deviationClass(dev)).toBe(cls)
  })

  it.each([
    ['in preview', st('x', 200), 200, false],
    ['without a 3-s power', st('x', 200), null, true],
    ['at a 0 W target', st('x', 0), 50, true],
    ['at a speed target', st('x', undefined, 10), 50, true],
    ['without a stage', null, 50, true],
  ] as const)('is none %s', (_, stage, power, recording) => {
    expect(targetDeviation(stage, power, recording)).toBeNull()
  })
})

describe('cadenceText and ergActive', () => {
  it.each([
    [88.6, 1000, 3000, '89'],
    [88.6, 1000, 4000, '89'],
    [88.6, 1000, 4001, '—'],
    [null, 1000, 1000, '—'],
    [90, null, 1000, '—'],
  ])('cadence %s at %s, now %s', (cadence, at, now, text) => {
    expect(cadenceText(cadence, at, now)).toBe(text)
  })

  it.each([
    ['preview', true, st('x', 0), true],
    ['recording', true, st('x', 200), true],
    ['idle', true, st('x', 200), false],
    ['recording', false, st('x', 200), false],
    ['recording', true, st('x'), false],
    ['recording', true, null, false],
  ] as const)('phase %s, trainer %s', (phase, ftms, stage, on) => {
    expect(ergActive(phase, ftms, stage)).toBe(on)
  })
})

describe('parameter fields', () => {
  it.each([
    ['stepSpeedKmh of a run', 'vo2max_run_ramp', 1, 1, 1, 1.5],
    ['stepSpeedKmh at its floor', 'vo2max_run_ramp', 1, 0.5, -1, 0.5],
    ['startSpeedKmh by halves', 'fatmax_run_gxt', 0, 6, 1, 6.5],
    ['startWatts at its top', 'vo2max_ramp', 0, 300, 1, 300],
    ['rampStageSeconds by 15 s', 'vo2max_ramp', 3, 60, -1, 45],
    ['a value off the grid is clamped', 'efficiency', 0, 498, 1, 500],
  ] as const)('%s', (_, type, index, value, direction, next) => {
    expect(stepField(PROTOCOL_FIELDS[type][index], value, direction)).toBe(next)
  })

  it('offers no fields for the resting test', () => {
    expect(PROTOCOL_FIELDS.rmr).toEqual([])
  })
})
