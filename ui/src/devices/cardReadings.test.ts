import { beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { fakeBackend } from '../testing/fakeBackend'
import { cardReadings, followCardReadings } from './cardReadings'
import { createDeviceState, deviceState } from './deviceState'

beforeEach(() => {
  Object.assign(deviceState, createDeviceState(), { hrConnected: true, powerConnected: true })
})

describe('what the device cards show', () => {
  it('the latest heart rate, power and cadence, and the analyser\'s battery, while followed', () => {
    const fake = fakeBackend({})
    const stop = followCardReadings()
    fake.emit('hr-data', { heartRateBpm: 131, contactDetected: true, rrIntervalsMs: [] })
    fake.emit('power-data', { powerWatts: 240, cadenceRpm: 88, pedalBalancePct: null })
    fake.emit('power-data', { powerWatts: 250, cadenceRpm: null, pedalBalancePct: null })
    fake.emit('spiro-battery', { level: 64 })
    expect(cardReadings).toEqual({ hr: 131, power: 250, cadence: 88 })
    expect(deviceState.spiroBattery).toBe(64)
    stop()
    fake.emit('hr-data', { heartRateBpm: 99, contactDetected: null, rrIntervalsMs: [] })
    expect(cardReadings.hr).toBe(131)
  })

  it('a device that goes takes its values along, and following anew starts empty', async () => {
    const fake = fakeBackend({})
    const stop = followCardReadings()
    fake.emit('hr-data', { heartRateBpm: 131, contactDetected: null, rrIntervalsMs: [] })
    fake.emit('power-data', { powerWatts: 240, cadenceRpm: 88, pedalBalancePct: null })
    deviceState.powerConnected = false
    await nextTick()
    expect(cardReadings).toEqual({ hr: 131, power: null, cadence: null })
    deviceState.hrConnected = false
    await nextTick()
    expect(cardReadings.hr).toBeNull()
    stop()
    fake.emit('hr-data', { heartRateBpm: 140, contactDetected: null, rrIntervalsMs: [] })
    followCardReadings()()
    expect(cardReadings).toEqual({ hr: null, power: null, cadence: null })
  })
})
