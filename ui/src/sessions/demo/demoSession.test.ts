import { describe, expect, it } from 'vitest'
import {
  DEMO_SESSION, DEMO_STAGES, DEMO_TOTAL_S, demoRandom, demoSessionSummary, demoStageAt, demoTargets,
  generateDemoReadings,
} from './demoSession'

describe('the seeded source', () => {
  it('draws from the 32-bit generator starting at 42', () => {
    const draw = demoRandom()
    // (42 × 1664525 + 1013904223) mod 2^32 = 1083814273, then the next state.
    expect(draw()).toBe(1083814273 / 4294967295)
    expect(draw()).toBe(((1083814273 * 1664525 + 1013904223) % 2 ** 32) / 4294967295)
  })

  it('stays within [0, 1] where the state goes negative as a signed number', () => {
    const draw = demoRandom()
    for (let i = 0; i < 10000; i++) {
      const v = draw()
      expect(v >= 0 && v <= 1).toBe(true)
    }
  })
})

describe('stages and target curves', () => {
  it('13 stages of 1235 s in total', () => {
    expect(DEMO_STAGES).toHaveLength(13)
    expect(DEMO_TOTAL_S).toBe(1235)
  })

  it.each([
    [0, 'Warm-up', 0],
    [179.9, 'Warm-up', 179.9 / 180],
    [180, 'Base', 0],
    [390, '130W', 0.5],
    [899.5, '370W', 59.5 / 60],
    [920, '400W', 20 / 35],
    [935, 'Cool-down', 0],
    [1235, 'Cool-down', 1],
    [5000, 'Cool-down', 1],
  ])('second %d lies in %s at progress %d', (t, name, progress) => {
    const at = demoStageAt(t)
    expect(at.stage.name).toBe(name)
    expect(at.progress).toBeCloseTo(progress, 12)
  })

  it.each([
    ['vo2', 0, 350], ['vo2', 100, 1450], ['vo2', 400, 4650], ['vo2', 500, 4650],
    ['rer', 0, 0.82], ['rer', 100, 0.83 + (0.25 / 0.45) * 0.04], ['rer', 180, 0.87], ['rer', 320, 1], ['rer', 400, 1.18],
    ['breathRate', 0, 13], ['breathRate', 200, 26.75], ['breathRate', 320, 35], ['breathRate', 400, 57],
    ['veVo2', 0, 30], ['veVo2', 220, 23], ['veVo2', 320, 26], ['veVo2', 400, 38],
    ['etO2', 220, 14.8], ['etO2', 320, 14.7], ['etO2', 400, 16.1],
    ['etCo2', 0, 4.7], ['etCo2', 220, 5.6], ['etCo2', 320, 5.75], ['etCo2', 400, 4.75],
  ] as const)('%s at %d W is %d', (curve, watts, value) => {
    expect(demoTargets[curve](watts)).toBeCloseTo(value, 12)
  })

  it('heart rate under load follows power and stage progress', () => {
    expect(demoTargets.hr(0, 0.5)).toBe(58)
    expect(demoTargets.hr(200, 0)).toBe(123)
    expect(demoTargets.hr(400, 1)).toBe(190)
  })
})

describe('the generated breaths', () => {
  const readings = generateDemoReadings()

  it('are the same list on every call and cannot be changed', () => {
    expect(generateDemoReadings()).toBe(readings)
    expect(Object.isFrozen(readings) && Object.isFrozen(readings[0])).toBe(true)
  })

  // Pinned values computed by a separate implementation of the generator's
  // description (floats compared to 9 digits).
  it('match an independent implementation: count, first, middle and last breath', () => {
    expect(readings).toHaveLength(516)
    const pick = (i: number) => readings[i]
    expect(pick(0)).toMatchObject({ second: 0, power: 76, hr: 83, cadence: 88 })
    expect(pick(0).vo2).toBeCloseTo(1162.6172587421297, 9)
    expect(pick(0).tidalVolumeMl).toBeCloseTo(1713.3023214108512, 9)
    expect(pick(258)).toMatchObject({ second: 686, power: 278, hr: 150, cadence: 87 })
    expect(pick(258).fatPct).toBeCloseTo(15.917058076205581, 9)
    expect(pick(258).etCo2Pct).toBeCloseTo(5.69868126434709, 9)
    expect(pick(515)).toMatchObject({ second: 1234, power: 71, hr: 60, cadence: 91 })
    expect(pick(515).caloriesPerMin).toBeCloseTo(5.7854622099005155, 9)
    expect(readings.reduce((s, r) => s + r.hr, 0)).toBe(63624)
    expect(readings.reduce((s, r) => s + r.power, 0)).toBe(103591)
  })

  it('start at second 0 in the warm-up and end before 1235 s, at least 0.8 s apart', () => {
    expect(readings[0].second).toBe(0)
    expect(demoStageAt(readings[0].second).stage.name).toBe('Warm-up')
    expect(readings[readings.length - 1].second).toBeLessThanOrEqual(1235)
    for (let i = 1; i < readings.length; i++) expect(readings[i].second).toBeGreaterThanOrEqual(readings[i - 1].second)
    // Breath times are whole seconds when kept; 0.8 s apart means at most two in one second.
    const perSecond = new Map<number, number>()
    for (const r of readings) perSecond.set(r.second, (perSecond.get(r.second) ?? 0) + 1)
    expect(Math.max(...perSecond.values())).toBeLessThanOrEqual(2)
  })

  it('stay within their ranges', () => {
    for (const r of readings) {
      expect(r.hr).toBeGreaterThanOrEqual(53)
      expect(r.hr).toBeLessThanOrEqual(191)
      expect(r.rer).toBeGreaterThanOrEqual(0.7)
      expect(r.rer).toBeLessThanOrEqual(1.25)
      expect(r.fatPct + r.carbPct).toBeCloseTo(100, 9)
      expect(r.vco2).toBeCloseTo(r.vo2 * r.rer, 9)
      expect(r.tidalVolumeMl).toBeCloseTo((r.minuteVentilation * 1000) / r.breathRate, 9)
      // The kept second is rounded: next to a stage change the breath may belong to either stage.
      const targets = [r.second - 0.5, r.second + 0.49].map((t) => demoStageAt(t).stage.targetWatts)
      expect(targets.some((w) => Math.abs(r.cadence - (w > 350 ? 82 : 90)) <= 3)).toBe(true)
      expect([r.vo2Raw, r.vco2Raw, r.rerRaw, r.fatPctRaw, r.carbPctRaw, r.caloriesPerMinRaw, r.breathRateRaw, r.minuteVentilationRaw]).toEqual(
        Array(8).fill(null),
      )
    }
  })
})

describe('the demo session record', () => {
  it('carries the printed values, its breath count and its texts built from 75, 320 and 180', () => {
    const summary = demoSessionSummary()
    expect(summary).toMatchObject({
      id: '-1', name: 'VO2max Ramp — Demo Session', activityType: 'cycling', protocol: 'vo2max_ramp',
      startedAt: '2026-04-15T10:00:00Z', endedAt: '2026-04-15T10:20:00Z', durationSeconds: 1235, status: 'completed',
      hasHr: true, hasPower: true, spiroIsDemo: true, metabolicModel: 'calibre', totalBreaths: 516,
    })
    expect(DEMO_SESSION.totalBreaths).toBe(0)
    expect(summary.description).toBe(
      'Demo: VO2max ramp test for a 75 kg cyclist (FTP 320 W, FatMax 180 W). Synthetically generated data.',
    )
  })

  it('holds the six perceived-exertion ratings and the protocol as compact JSON in the listed key order', () => {
    expect(DEMO_SESSION.rpeData).toBe(
      '[{"second":360,"value":2,"stageName":"Base"},{"second":540,"value":4,"stageName":"190W"},' +
        '{"second":660,"value":6,"stageName":"250W"},{"second":780,"value":8,"stageName":"340W"},' +
        '{"second":840,"value":9,"stageName":"370W"},{"second":870,"value":10,"stageName":"400W"}]',
    )
    expect(DEMO_SESSION.protocolConfig.startsWith(
      '{"type":"vo2max_ramp","inputMode":"power","musicStyle":"liquid","stages":[' +
        '{"name":"Warm-up","durationS":180,"targetWatts":75,"instructions":"Maintain 75W."},',
    )).toBe(true)
    expect(JSON.parse(DEMO_SESSION.protocolConfig).stages).toHaveLength(13)
  })
})
