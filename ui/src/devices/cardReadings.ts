// What the device cards show of their devices while they are shown: the
// latest heart rate, power and cadence, the analyser's battery, and the name
// an ANT+ device tells. A device that goes (lost, disconnected, replaced)
// takes its shown values along.
import { reactive, watch } from 'vue'
import { listenEvent } from '../backend/door'
import { finiteOrNull } from '../ground/numbers'
import { applyAntIdentity } from './ant'
import { deviceState } from './deviceState'

export const cardReadings = reactive({
  hr: null as number | null,
  power: null as number | null,
  cadence: null as number | null,
})

export function clearHrReading(): void {
  cardReadings.hr = null
}

export function clearPowerReading(): void {
  cardReadings.power = null
  cardReadings.cadence = null
}

/** Follows the values from now on (none shown yet); returns the unsubscribe. */
export function followCardReadings(): () => void {
  clearHrReading()
  clearPowerReading()
  const stops = [
    listenEvent('hr-data', (p) => {
      const bpm = finiteOrNull(p.heartRateBpm)
      if (bpm !== null) cardReadings.hr = bpm
    }),
    listenEvent('power-data', (p) => {
      const watts = finiteOrNull(p.powerWatts)
      if (watts !== null) cardReadings.power = watts
      const cadence = finiteOrNull(p.cadenceRpm)
      if (cadence !== null) cardReadings.cadence = cadence
    }),
    listenEvent('spiro-battery', (p) => {
      const level = finiteOrNull(p.level)
      if (level !== null) deviceState.spiroBattery = level
    }),
    listenEvent('ant-device-identity', applyAntIdentity),
    watch(
      () => deviceState.hrConnected,
      (on) => {
        if (!on) clearHrReading()
      },
    ),
    watch(
      () => deviceState.powerConnected,
      (on) => {
        if (!on) clearPowerReading()
      },
    ),
  ]
  return () => stops.forEach((stop) => stop())
}
