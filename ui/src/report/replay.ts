// The report's replay: the stored breaths go into the live-session store, so
// the live tiles and chart show them; play steps through them second by
// second, heart rate, power, cadence and the fuel mix interpolated between
// breaths.
import { reactive } from 'vue'
import { takeInAtOnce } from '../live/chart/chartModel'
import { liveSession, replaceHistory, type HistoryPoint } from '../live/liveSession'
import { resetLiveSession } from '../live/sessionControl'
import type { SessionReading } from '../backend/sessionRecords'
import { readingAsHistoryPoint } from './results'
import type { ReplayMusicHooks } from './replayMusic'

export interface ReplayTimer {
  every: (ms: number, tick: () => void) => () => void
}

const realTimer: ReplayTimer = {
  every: (ms, tick) => {
    const id = setInterval(tick, ms)
    return () => clearInterval(id)
  },
}

/** The last entry whose second is at or before `second`, 0 when none is. */
export function lastIndexAtOrBefore(list: readonly HistoryPoint[], second: number): number {
  let lo = 0
  let hi = list.length - 1
  let found = 0
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (list[mid].second <= second) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  return found
}

export type Replay = ReturnType<typeof createReplay>

export function createReplay(timer: ReplayTimer = realTimer, music: ReplayMusicHooks | null = null) {
  let list: HistoryPoint[] = []
  let stop: (() => void) | null = null
  const state = reactive({ position: 0, playing: false, replaySecond: 0, resumeAfterSeek: false, count: 0 })
  const lastIndex = () => Math.max(0, list.length - 1)

  // The stored breaths are all there: the chart draws them at once.
  function showHistory(points: HistoryPoint[]) {
    takeInAtOnce(points)
    replaceHistory(points)
  }

  function showCurrent(p: HistoryPoint) {
    liveSession.currentVo2 = p.vo2
    liveSession.currentVco2 = p.vco2
    liveSession.currentRer = p.rer
    liveSession.currentCalories = p.caloriesPerMin
    liveSession.currentFatPct = p.fatPct
    liveSession.currentCarbPct = p.carbPct
    liveSession.currentBreathRate = p.breathRate
    liveSession.currentMinuteVentilation = p.minuteVentilation
    liveSession.currentHr = p.hr
    liveSession.currentPower = p.power
    liveSession.currentCadence = p.cadence
  }

  /** Fills the live store with the readings, standing at the last breath. */
  function load(readings: readonly SessionReading[]) {
    pause()
    resetLiveSession()
    list = readings.map(readingAsHistoryPoint)
    state.count = list.length
    showHistory(list.slice())
    const last = readings[readings.length - 1]
    if (last) {
      showCurrent(list[list.length - 1])
      liveSession.currentOxygenPct = last.oxygenPct
      liveSession.currentCo2Pct = last.carbonDioxidePct
      liveSession.currentPressureHpa = last.ambientPressureHpa
      liveSession.breathCount = readings.length
      liveSession.elapsedSeconds = last.second
    }
    state.position = lastIndex()
  }

  function show(i: number) {
    if (list.length === 0) return
    const at = Math.min(lastIndex(), Math.max(0, Math.round(i)))
    state.position = at
    showHistory(list.slice(0, at + 1))
    const p = list[at]
    showCurrent(p)
    liveSession.elapsedSeconds = p.second
    liveSession.breathCount = at + 1
  }

  function tick() {
    state.replaySecond += 1
    const i = lastIndexAtOrBefore(list, state.replaySecond)
    show(i)
    liveSession.elapsedSeconds = state.replaySecond
    if (state.replaySecond >= 0) music?.advance(state.replaySecond)
    const a = list[i]
    const b = list[i + 1]
    if (a && b && b.second > a.second) {
      const f = (state.replaySecond - a.second) / (b.second - a.second)
      const lerp = (x: number, y: number) => x + (y - x) * f
      if (a.hr !== null && b.hr !== null) liveSession.currentHr = Math.round(lerp(a.hr, b.hr))
      if (a.power !== null && b.power !== null) liveSession.currentPower = Math.round(lerp(a.power, b.power))
      if (a.cadence !== null && b.cadence !== null) liveSession.currentCadence = Math.round(lerp(a.cadence, b.cadence))
      liveSession.currentFatPct = lerp(a.fatPct, b.fatPct)
      liveSession.currentCarbPct = lerp(a.carbPct, b.carbPct)
    }
    if (i >= lastIndex()) {
      music?.end()
      pause()
    }
  }

  function play() {
    if (state.playing || list.length === 0) return
    if (state.position >= lastIndex()) show(0)
    state.replaySecond = list[state.position]?.second ?? 0
    state.playing = true
    music?.start(Math.max(0, state.replaySecond))
    stop = timer.every(1000, tick)
  }

  function pause() {
    state.playing = false
    stop?.()
    stop = null
    music?.pause()
  }

  function toggle() {
    if (state.playing) pause()
    else play()
  }

  function seek(i: number) {
    const resume = state.playing || state.resumeAfterSeek
    state.resumeAfterSeek = false
    if (state.playing) pause()
    show(i)
    if (resume && state.position < lastIndex()) play()
  }

  /** The slider moved: a playing replay pauses until it is let go. */
  function drag(i: number) {
    if (state.playing) {
      pause()
      state.resumeAfterSeek = true
    }
    show(i)
  }

  function release(i: number) {
    if (state.resumeAfterSeek) seek(i)
  }

  /** A second chosen on the chart: below 0 shows every breath. */
  function seekSecond(second: number) {
    if (second < 0) {
      showAll()
      return
    }
    seek(lastIndexAtOrBefore(list, second))
  }

  function showAll() {
    pause()
    show(lastIndex())
  }

  return { state, load, show, play, pause, toggle, seek, drag, release, seekSecond, showAll, lastIndex }
}
