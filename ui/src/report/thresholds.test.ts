import { describe, expect, it } from 'vitest'
import {
  analyzeThresholds,
  detectPowerSteps,
  fatOxidationRate,
  hrAtPower,
  lacksPower,
  twoSegmentBreakpoint,
  type ThresholdReading,
} from './thresholds'
import { rampVo2, secondAtPower, syntheticRamp } from '../testing/syntheticRamp'
import { seeded } from '../testing/breaths'

const reading = (second: number, values: Partial<ThresholdReading> = {}): ThresholdReading => ({
  second,
  vo2MlMin: 2000,
  vco2MlMin: 1800,
  veStpd: 50,
  heartRateBpm: 140,
  powerWatts: 150,
  endTidalCo2Pct: null,
  ...values,
})

describe('two straight segments', () => {
  // Tolerance: the detected break lies within 80 mL/min of VO2 (about 7 W of
  // the ramp) of the true kink without noise, within 300 mL/min (27 W) with
  // ±4 % noise on both values of every breath.
  it.each([
    [1800, 0, 80],
    [2480, 0, 80],
    [3000, 0, 80],
    [2480, 0.04, 300],
    [3000, 0.04, 300],
  ])('VCO2 against VO2 with a kink at VO2 %d mL/min, noise ±%d: found within %d mL/min', (kink, noise, tolerance) => {
    const random = seeded(11)
    const x: number[] = []
    const y: number[] = []
    for (let vo2 = 1000; vo2 <= 4200; vo2 += 8) {
      const vco2 = vo2 <= kink ? 0.85 * vo2 : 0.85 * kink + 1.35 * (vo2 - kink)
      x.push(vo2 * (1 + (random() - 0.5) * 2 * noise))
      y.push(vco2 * (1 + (random() - 0.5) * 2 * noise))
    }
    const at = twoSegmentBreakpoint(x, y)
    expect(at).not.toBeNull()
    expect(Math.abs(1000 + 8 * (at as number) - kink)).toBeLessThanOrEqual(tolerance)
  })

  it('finds no break when the second part is flatter, or with too few points', () => {
    const x = Array.from({ length: 60 }, (_, i) => i)
    expect(twoSegmentBreakpoint(x, x.map((v) => (v < 30 ? 2 * v : 60 + 0.5 * (v - 30))))).toBeNull()
    expect(twoSegmentBreakpoint([1, 2, 3, 4, 5], [1, 2, 3, 5, 8])).toBeNull()
  })

  it('VE against VCO2 of a ramp whose VE/VCO2 rises from a chosen second: the break lies within 40 s of it', () => {
    const ramp = syntheticRamp({ vt1Watts: 100, vt2Watts: 260, topWatts: 340 })
    const after = ramp.filter((r) => r.second >= secondAtPower(100))
    const at = twoSegmentBreakpoint(after.map((r) => r.vco2MlMin as number), after.map((r) => r.veStpd as number))
    expect(Math.abs(after[at as number].second - secondAtPower(260))).toBeLessThanOrEqual(40)
  })
})

describe('thresholds of a ramp with known breakpoints', () => {
  // Tolerance: VT1 and VT2 within 20 W (one power bin) of the truth; the
  // same with ±3 % noise on VO2, VCO2 and VE and ±0.05 points on end-tidal CO2.
  it.each([
    [180, 290, 0, 0],
    [160, 270, 0, 0],
    [200, 300, 0, 0],
    [180, 290, 0.03, 0.05],
    [200, 300, 0.03, 0.05],
  ])('VT1 at %d W, VT2 at %d W, noise ±%d / ±%d', (vt1Watts, vt2Watts, relative, petco2) => {
    const analysis = analyzeThresholds(syntheticRamp({ vt1Watts, vt2Watts, topWatts: 350, noise: { relative, petco2 } }))
    expect(analysis.issues).toEqual([])
    expect(Math.abs((analysis.vt1?.power as number) - vt1Watts)).toBeLessThanOrEqual(20)
    expect(Math.abs((analysis.vt2?.power as number) - vt2Watts)).toBeLessThanOrEqual(20)
    expect(analysis.vo2peak).toBeGreaterThan(rampVo2(340))
    // Ranges hold the threshold, their heart rates follow the curve.
    for (const vt of [analysis.vt1!, analysis.vt2!]) {
      expect(vt.range!.powerLo).toBeLessThan(vt.power as number)
      expect(vt.range!.powerHi).toBeGreaterThan(vt.power as number)
      expect(vt.range!.hrLo).toBeLessThan(vt.range!.hrHi as number)
    }
    expect(analysis.peakPower).toBe(350)
  })

  it('without end-tidal values VT2 is never taken from them, and a lone VT2 is not offered', () => {
    const readings = syntheticRamp({ vt1Watts: 180, vt2Watts: 290, topWatts: 350 }).map((r) => ({ ...r, endTidalCo2Pct: null }))
    const analysis = analyzeThresholds(readings)
    expect(analysis.vt1).not.toBeNull()
    expect(analysis.vt2).toBeNull()
  })

  it('FatMax of a ramp lies below VT1, with its zone around it', () => {
    const analysis = analyzeThresholds(syntheticRamp({ vt1Watts: 200, vt2Watts: 300, topWatts: 350 }))
    const fatmax = analysis.fatmax!
    expect(fatmax.power).toBeLessThan(200)
    expect(fatmax.fatGMin).toBeGreaterThan(0)
    expect(fatmax.zone![0]).toBeLessThanOrEqual(fatmax.power as number)
    expect(fatmax.zone![1]).toBeGreaterThanOrEqual(fatmax.power as number)
  })
})

describe('data that give no thresholds', () => {
  it.each([
    ['no readings', [], ['too_short']],
    ['only zero or missing VO2', [reading(0, { vo2MlMin: 0 }), reading(1, { vo2MlMin: null }), reading(2, { vco2MlMin: Number.NaN })], ['too_short']],
    ['a ramp part of 11 points', Array.from({ length: 11 }, (_, i) => reading(i * 3, { powerWatts: 100 + 10 * i })), ['too_short']],
  ])('%s', (_what, readings, codes) => {
    const analysis = analyzeThresholds(readings as ThresholdReading[])
    expect(analysis.issues.map((i) => i.code)).toEqual(codes)
    expect(analysis.vt1).toBeNull()
    expect(analysis.vt2).toBeNull()
  })

  it('no power above 5 W: only the VO2 peak and the issue no_power', () => {
    const readings = Array.from({ length: 100 }, (_, i) => reading(i * 3, { powerWatts: i % 2 ? 5 : null, vo2MlMin: 1000 + i }))
    const analysis = analyzeThresholds(readings)
    expect(analysis.issues).toEqual([{ code: 'no_power' }])
    expect(lacksPower(readings)).toBe(true)
    // Power in unusable breaths only, or no usable breath at all: the same answers as the analysis.
    expect(lacksPower([...readings, reading(400, { powerWatts: 200, vo2MlMin: 0 })])).toBe(true)
    expect(lacksPower([])).toBe(false)
    expect(lacksPower([reading(0, { powerWatts: 6 })])).toBe(false)
    expect(analysis.vo2peak).toBeGreaterThan(1000)
    expect([analysis.vt1, analysis.vt2, analysis.fatmax, analysis.peakPower]).toEqual([null, null, null, null])
  })

  it('absurd values (infinite, NaN) are left out and never reach a result', () => {
    const readings = syntheticRamp({ vt1Watts: 180, vt2Watts: 290, topWatts: 350 })
    readings[100] = { ...readings[100], vo2MlMin: Number.POSITIVE_INFINITY }
    readings[200] = { ...readings[200], veStpd: Number.NaN, powerWatts: Number.NaN }
    const analysis = analyzeThresholds(readings)
    expect(JSON.stringify(analysis)).not.toMatch(/null,null|NaN|Infinity/)
    expect(Number.isFinite(analysis.vo2peak)).toBe(true)
    expect(analysis.vt1).not.toBeNull()
  })

  it('VT1 below 40 % of the VO2 peak is dropped, carrying its percentage', () => {
    // Kink at 60 W of a ramp to 350 W: about 23 % of the peak.
    const analysis = analyzeThresholds(syntheticRamp({ vt1Watts: 60, vt2Watts: 290, topWatts: 350 }).map((r) => ({ ...r, endTidalCo2Pct: null })))
    const issue = analysis.issues.find((i) => i.code === 'vt1_out_of_range')
    expect(issue).toBeDefined()
    expect(analysis.vt1).toBeNull()
  })
})

describe('constant-power steps', () => {
  const stepped = (powers: number[], binS = 15) => powers.flatMap((p, i) => [0, 5, 10].map((o) => ({ second: i * binS + o, power: p })))

  it('bins join a step while within 10 W of its first bin', () => {
    // 100, 104, 109 W form one step; 111 W starts the next.
    const bins = [...Array(2).fill(100), 104, 109, ...Array(6).fill(111)]
    const steps = detectPowerSteps(stepped(bins))
    expect(steps.map((s) => [s.t0, s.t1, Math.round(s.power)])).toEqual([[60, 150, 111]])
    expect(detectPowerSteps(stepped([...Array(6).fill(100), ...Array(6).fill(111)])).map((s) => s.t0)).toEqual([0, 90])
  })

  it.each([
    ['steps shorter than 90 s are not steps', [...Array(5).fill(100), ...Array(5).fill(150)], []],
    ['steps below 20 W are dropped', [...Array(6).fill(10), ...Array(6).fill(100)], [100]],
    ['only up to the first of the highest power (a cool-down goes)', [...Array(6).fill(100), ...Array(6).fill(200), ...Array(6).fill(80)], [100, 200]],
  ])('%s', (_what, bins, powers) => {
    expect(detectPowerSteps(stepped(bins as number[])).map((s) => Math.round(s.power))).toEqual(powers)
  })

  it('a step test with four steps takes FatMax from the last 90 s of each step', () => {
    const readings: ThresholdReading[] = []
    const stepsW = [100, 150, 200, 250, 300]
    // Fat oxidation in g/min at the end of each step.
    const fatAt: Record<number, number> = { 100: 0.3, 150: 0.5, 200: 0.47, 250: 0.2, 300: 0.05 }
    stepsW.forEach((watts, s) => {
      for (let t = 0; t < 180; t += 2) {
        const vo2 = rampVo2(watts)
        const vco2 = (1.695 * vo2 - 1000 * fatAt[watts]) / 1.701
        readings.push(reading(s * 180 + t, { powerWatts: watts, vo2MlMin: vo2, vco2MlMin: vco2, veStpd: vo2 / 40, heartRateBpm: 100 + watts / 5 }))
      }
    })
    const analysis = analyzeThresholds(readings)
    expect(analysis.steps.map((s) => s.power)).toEqual(stepsW)
    expect(analysis.fatmax?.power).toBe(150)
    // The 30-s smoothing carries a little of the next step into the last 15 s.
    expect(Math.abs((analysis.fatmax?.hr as number) - 130)).toBeLessThan(2)
    expect(Math.abs((analysis.fatmax?.fatGMin as number) - 0.5)).toBeLessThan(0.02)
    // Candidates within 90 % of the best fat rate: 150 and 200 W.
    expect(analysis.fatmax?.zone).toEqual([150, 200])
  })
})

describe('heart rate at a power', () => {
  const curve = [
    { power: 200, hr: 150 },
    { power: 100, hr: 110 },
    { power: 150, hr: null },
  ]
  it.each([
    [50, 110],
    [100, 110],
    [125, 120],
    [190, 146],
    [300, 150],
  ])('at %d W: %d bpm', (power, hr) => {
    expect(hrAtPower(curve, power)).toBeCloseTo(hr, 9)
  })

  it('fewer than two points with heart rate give none', () => {
    expect(hrAtPower([{ power: 100, hr: 120 }, { power: 150, hr: null }], 120)).toBeNull()
  })
})

describe('fat oxidation', () => {
  it.each([
    [2, 1.6, 1.695 * 2 - 1.701 * 1.6],
    [2, 2.2, 0],
    [0, 0, 0],
  ])('%d and %d L/min: %d g/min', (vo2, vco2, fat) => {
    expect(fatOxidationRate(vo2, vco2)).toBeCloseTo(fat, 12)
  })
})
