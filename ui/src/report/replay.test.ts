import { beforeEach, describe, expect, it } from 'vitest'
import { liveSession } from '../live/liveSession'
import { resetLiveSession } from '../live/sessionControl'
import type { SessionReading } from '../backend/sessionRecords'
import { emptyReading } from '../testing/edfCases'
import { createReplay, lastIndexAtOrBefore } from './replay'

/** A timer the test advances by hand. */
function manualTimer() {
  let tick: (() => void) | null = null
  return {
    timer: { every: (_ms: number, f: () => void) => ((tick = f), () => (tick = null)) },
    advance: (seconds: number) => {
      for (let i = 0; i < seconds && tick; i++) tick()
    },
    running: () => tick !== null,
  }
}

const readings: SessionReading[] = [
  emptyReading(0, { vo2MlMin: 1000, heartRateBpm: 120, powerWatts: 100, fatPct: 60, choPct: 40 }),
  emptyReading(3, { vo2MlMin: 1100, heartRateBpm: 126, powerWatts: 130, fatPct: 30, choPct: 70 }),
  emptyReading(5, { vo2MlMin: 1200, heartRateBpm: null, powerWatts: 140, fatPct: 30, choPct: 70, ambientPressureHpa: 1013 }),
]

beforeEach(() => resetLiveSession())

describe('the replay', () => {
  it('loads the breaths into the live store, standing at the last one', () => {
    const replay = createReplay(manualTimer().timer)
    replay.load(readings)
    expect(liveSession.history.map((p) => p.second)).toEqual([0, 3, 5])
    expect([replay.state.position, liveSession.breathCount, liveSession.elapsedSeconds, liveSession.currentVo2, liveSession.currentPressureHpa]).toEqual([2, 3, 5, 1200, 1013])
  })

  it('plays from the first breath when at the end, interpolates between breaths, and stops at the last', () => {
    const clock = manualTimer()
    const replay = createReplay(clock.timer)
    replay.load(readings)
    replay.play()
    expect(liveSession.history.length).toBe(1)
    clock.advance(1)
    // One second after the first breath, between HR 120 and 126 three seconds apart.
    expect([liveSession.currentHr, liveSession.currentPower, liveSession.elapsedSeconds]).toEqual([122, 110, 1])
    expect(liveSession.currentFatPct).toBeCloseTo(50, 12)
    clock.advance(2)
    expect([liveSession.history.length, liveSession.currentHr]).toEqual([2, 126])
    clock.advance(10)
    expect([replay.state.playing, clock.running(), replay.state.position, liveSession.elapsedSeconds]).toEqual([false, false, 2, 5])
  })

  it('seeking while playing goes on playing from there; the slider pauses while dragged', () => {
    const clock = manualTimer()
    const replay = createReplay(clock.timer)
    replay.load(readings)
    replay.seek(0)
    replay.play()
    replay.seekSecond(3.5)
    expect([replay.state.position, replay.state.playing]).toEqual([1, true])
    replay.drag(0)
    expect([replay.state.playing, replay.state.resumeAfterSeek, liveSession.history.length]).toEqual([false, true, 1])
    replay.release(0)
    expect(replay.state.playing).toBe(true)
    replay.seekSecond(-1)
    expect([replay.state.playing, liveSession.history.length]).toEqual([false, 3])
  })

  it.each([
    [-5, 0],
    [0, 0],
    [2.9, 0],
    [3, 1],
    [99, 2],
  ])('second %d falls to breath %d', (second, index) => {
    expect(lastIndexAtOrBefore(readings.map((r) => ({ second: r.second }) as never), second)).toBe(index)
  })
})
