// The live events the live-session store follows, all subscribed here:
// - while a preview or recording runs, heart rate, power (with its 3-s mean),
//   pedalling dynamics, the model, and the loss of a strap or power device;
// - while the dashboard is shown, the breaths ("breath-data", taken in while
//   not idle) and the loss of the analyser. Breaths that arrive while another
//   page is shown are not added to the history (the back end still stores them).
import { listenEvent } from '../backend/door'
import type { PowerData } from '../backend/liveRecords'
import { forgetLostAnalyser } from '../devices/release'
import { isSpiroType } from '../devices/scan'
import { logger } from '../ground/logger'
import { finiteOrNull } from '../ground/numbers'
import { applyReading, liveSession } from './liveSession'
import { feedCadence } from './protocolRunner'

export const POWER_WINDOW_MS = 3000

// Outside the reactive state: the power samples of the last 3 s.
let powerSamples: { at: number; watts: number }[] = []

/** Mean of the power samples of the last 3 s, or null when none remain. */
export function power3sMean(now: number): number | null {
  while (powerSamples.length > 0 && now - powerSamples[0].at > POWER_WINDOW_MS) powerSamples.shift()
  if (powerSamples.length === 0) return null
  return powerSamples.reduce((sum, s) => sum + s.watts, 0) / powerSamples.length
}

export function clearPowerSamples(): void {
  powerSamples = []
}

/** A "power-data" payload: power, the 3-s mean, cadence and pedal balance. */
export function applyPower(payload: { readonly [K in keyof PowerData]?: unknown }, now = Date.now()): void {
  const watts = finiteOrNull(payload.powerWatts)
  if (watts !== null) {
    liveSession.currentPower = watts
    powerSamples.push({ at: now, watts })
    liveSession.currentPower3s = power3sMean(now)
  }
  const cadence = finiteOrNull(payload.cadenceRpm)
  if (cadence !== null) {
    liveSession.currentCadence = cadence
    liveSession.lastCadenceAt = now
  }
  if (liveSession.isRecording) feedCadence(cadence, now)
  const balance = finiteOrNull(payload.pedalBalancePct)
  if (balance !== null) {
    liveSession.currentBalanceRight = Math.round(balance)
    liveSession.currentBalanceLeft = 100 - Math.round(balance)
  }
}

// A strap or power device lost mid-session shows no value any more (its
// breaths store none either).
function sensorLost(kind: string): void {
  if (kind === 'hr') {
    liveSession.currentHr = null
  } else if (kind === 'power') {
    Object.assign(liveSession, {
      currentPower: null, currentPower3s: null, currentCadence: null, currentBalanceLeft: null, currentBalanceRight: null,
    })
    clearPowerSamples()
  }
}

/** The events of a running preview or recording; returns the unsubscribe. */
export function followSessionStreams(): () => void {
  const stops = [
    listenEvent('hr-data', (payload) => {
      const bpm = finiteOrNull(payload.heartRateBpm)
      if (bpm !== null) liveSession.currentHr = bpm
    }),
    listenEvent('power-data', (payload) => applyPower(payload)),
    listenEvent('cycling-dynamics', (payload) => {
      liveSession.currentDynamics = payload
    }),
    listenEvent('metabolic-mode', (payload) => {
      liveSession.metabolicMode = payload
    }),
    listenEvent('device-disconnected', sensorLost),
    listenEvent('ant-disconnected', sensorLost),
  ]
  return () => stops.forEach((stop) => stop())
}

function listen(subscribe: () => () => void, failure: string): (() => void) | null {
  try {
    return subscribe()
  } catch (err) {
    logger.error(failure, err)
    return null
  }
}

/** The dashboard's events, while it is shown: the breaths, and the analyser's
 *  loss ("spiro", or an analyser's type), which clears it from the device
 *  state and calls `onAnalyserLost` (the session's stop). Returns the unsubscribe. */
export function followBreaths(onAnalyserLost: () => void): () => void {
  const stops = [
    listen(
      () =>
        listenEvent('breath-data', (reading) => {
          if (liveSession.sessionPhase !== 'idle') applyReading(reading)
        }),
      '[Dashboard] Failed to register breath-data listener:',
    ),
    listen(
      () =>
        listenEvent('device-disconnected', (payload) => {
          if (payload !== 'spiro' && !isSpiroType(payload)) return
          forgetLostAnalyser()
          onAnalyserLost()
        }),
      '[Dashboard] Failed to register device-disconnected listener:',
    ),
  ]
  return () => stops.forEach((stop) => stop?.())
}
