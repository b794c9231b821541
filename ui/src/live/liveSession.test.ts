import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isReactive, watch, nextTick } from 'vue'
import {
  applyReading,
  dismissRpe,
  historyPoint,
  liveSession,
  recordingReadiness,
  requestRpe,
  resetLiveSessionState,
  staleSeconds,
  submitRpe,
} from './liveSession'
import { buildProtocol, personalizeParams } from '../protocols/protocol'

beforeEach(() => resetLiveSessionState())

describe('applyReading', () => {
  it('keeps a breath as a history point and as the current values', () => {
    applyReading({ second: 12, breathCount: 3, vo2: 2500.5, vco2: 2200, rer: 0.88, caloriesPerMin: 12.1, fatPct: 40, carbPct: 60,
      breathRate: 24, minuteVentilation: 60, tidalVolumeMl: 2500, oxygenPct: 16.5, carbonDioxidePct: 4.2,
      ambientPressureHpa: 1013, heartRateBpm: 150, powerWatts: 200, cadenceRpm: 90, endTidalO2Pct: 15 }, 1000)
    expect(liveSession.history).toHaveLength(1)
    expect(liveSession.latest).toMatchObject({ second: 12, vo2: 2500.5, hr: 150, power: 200, cadence: 90, etO2Pct: 15, feO2Pct: 16.5, feCo2Pct: 4.2, vo2Raw: null })
    expect(liveSession).toMatchObject({ currentVo2: 2500.5, currentRer: 0.88, currentTidalVolumeMl: 2500, currentOxygenPct: 16.5,
      currentCo2Pct: 4.2, currentPressureHpa: 1013, currentHr: 150, currentPower: 200, currentCadence: 90, breathCount: 1, lastBreathTime: 1000 })
  })

  it.each([
    ['null', null],
    ['NaN', Number.NaN],
    ['Infinity', Number.POSITIVE_INFINITY],
    ['text', '0.9'],
    ['missing', undefined],
  ])('a %s value leaves its current value unknown, never NaN, and the point holds 0 or null', (_, bad) => {
    applyReading({ second: 1, vo2: 2000, rer: 0.9, oxygenPct: 16, heartRateBpm: 140 }, 1)
    applyReading({ second: 2, vo2: bad, rer: bad, oxygenPct: bad, heartRateBpm: bad, tidalVolumeMl: bad }, 2)
    expect(liveSession.currentVo2).toBeNull()
    expect(liveSession.currentRer).toBeNull()
    // Gas fractions and heart rate keep the last breath that carried them.
    expect(liveSession.currentOxygenPct).toBe(16)
    expect(liveSession.currentHr).toBe(140)
    const point = liveSession.history[1]
    expect(point.vo2).toBe(0)
    expect(point.hr).toBeNull()
    for (const value of Object.values(point)) expect(value === null || Number.isFinite(value)).toBe(true)
  })

  it('takes the tidal volume from breathVolumeMl and the second from the elapsed time when they are absent', () => {
    liveSession.elapsedSeconds = 33
    expect(historyPoint({ breathVolumeMl: 1800 }, 33)).toMatchObject({ second: 33, tidalVolumeMl: 1800 })
    applyReading({ breathVolumeMl: 1800 })
    expect(liveSession.currentTidalVolumeMl).toBe(1800)
  })

  it('ignores a payload that is no record', () => {
    applyReading(null as never)
    applyReading('spiro' as never)
    expect(liveSession.history).toHaveLength(0)
  })

  it.each([
    ['new numbers count one each', [1, 2, 3], 3],
    ['four repeats after a first count as two', [7, 7, 7, 7, 7], 2],
    ['three repeats count nothing more', [7, 7, 7, 7], 1],
    ['eight repeats count two more', [5, 5, 5, 5, 5, 5, 5, 5, 5], 3],
    ['missing numbers count one each', [null, null], 2],
    ['a new number clears the repeats', [4, 4, 4, 4, 9, 4], 3],
  ])('breath counting: %s', (_, numbers, count) => {
    for (const n of numbers) applyReading(n === null ? { vo2: 1 } : { breathCount: n, vo2: 1 })
    expect(liveSession.breathCount).toBe(count)
    expect(liveSession.history).toHaveLength(numbers.length)
  })
})

describe('history outside deep reactivity', () => {
  it('is a plain array; appends bump the version and the latest point', async () => {
    expect(isReactive(liveSession.history)).toBe(false)
    const seen: number[] = []
    watch(() => liveSession.historyVersion, (v) => seen.push(v))
    const start = liveSession.historyVersion
    applyReading({ vo2: 1 })
    await nextTick()
    applyReading({ vo2: 2 })
    await nextTick()
    expect(seen).toEqual([start + 1, start + 2])
    expect(isReactive(liveSession.latest)).toBe(false)
    expect(liveSession.latest?.vo2).toBe(2)
    resetLiveSessionState()
    expect(liveSession.history).toHaveLength(0)
    expect(liveSession.latest).toBeNull()
    expect(liveSession.historyVersion).toBeGreaterThan(start + 2)
  })
})

describe('recordingReadiness', () => {
  const fill = (breaths: number, seconds: number, o2: number | null, co2: number | null) => {
    for (let i = 0; i < breaths; i++) applyReading({ vo2: 1, oxygenPct: o2, carbonDioxidePct: co2 })
    liveSession.elapsedSeconds = seconds
  }
  it.each([
    // breaths, seconds, O2, CO2 -> ready, warmup, range, o2Out, co2Out
    [5, 60, null, null, true, false, false, false, false],
    [5, 60, 16, 4, true, false, false, false, false],
    [4, 60, 16, 4, false, true, false, false, false],
    [5, 59, 16, 4, false, true, false, false, false],
    [5, 60, 18.5, 4, false, false, true, true, false],
    [5, 60, 4.9, 4, false, false, true, true, false],
    [5, 60, 18, 1.5, true, false, false, false, false],
    [5, 60, 16, 1.4, false, false, true, false, true],
    [5, 60, 16, 10.1, false, false, true, false, true],
    [1, 0, 20.9, 0.04, false, true, true, true, true],
  ])('%i breaths after %is, O2 %s, CO2 %s', (breaths, seconds, o2, co2, ready, warmupIssue, rangeIssue, o2OutOfRange, co2OutOfRange) => {
    fill(breaths, seconds, o2, co2)
    expect(recordingReadiness()).toEqual({ ready, warmupIssue, rangeIssue, o2OutOfRange, co2OutOfRange })
  })
})

describe('stale-data clock', () => {
  beforeEach(() => vi.useFakeTimers({ now: 100_000 }))
  afterEach(() => vi.useRealTimers())

  it('shows from 10 s after the last breath, never before the first breath, never while idle', () => {
    liveSession.sessionPhase = 'preview'
    vi.advanceTimersByTime(30_000)
    expect(staleSeconds(Date.now())).toBeNull() // no breath yet
    applyReading({ vo2: 1 })
    const table: [number, number | null][] = [[2000, null], [10_000, null], [10_001, 10], [11_600, 12], [12_000, 12], [60_000, 60]]
    const breathAt = Date.now()
    for (const [after, shown] of table) {
      vi.setSystemTime(breathAt + after)
      expect(staleSeconds(Date.now()), `${after} ms`).toBe(shown)
    }
    liveSession.sessionPhase = 'idle'
    expect(staleSeconds(Date.now())).toBeNull()
  })
})

describe('perceived exertion', () => {
  it('asks for the free ride without a protocol and keeps no stage with the rating', () => {
    liveSession.elapsedSeconds = 90
    requestRpe()
    expect(liveSession.rpeCue).toEqual({ stageIndex: -1, stageName: 'Free ride' })
    submitRpe(6)
    expect(liveSession.rpeEntries).toEqual([{ second: 90, value: 6 }])
    expect(liveSession.rpeCue).toBeNull()
  })

  it('asks for the current stage of a protocol and keeps it with the rating; a dismissed cue keeps nothing', () => {
    liveSession.protocol = buildProtocol('vo2max_ramp', personalizeParams(70, null))
    liveSession.currentStageIndex = 2
    liveSession.elapsedSeconds = 400
    requestRpe()
    expect(liveSession.rpeCue).toEqual({ stageIndex: 2, stageName: '80 W' })
    submitRpe(8)
    requestRpe()
    dismissRpe()
    expect(liveSession.rpeEntries).toEqual([{ second: 400, value: 8, stageIndex: 2, stageName: '80 W' }])
  })
})
