import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { antLinks, resetAntLinks } from '../devices/ant'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { resetDeviceModule, stopScanning } from '../devices/scan'
import { personsStore } from '../persons/personsStore'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol } from '../protocols/protocol'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import Dashboard from '../dashboard/Dashboard.vue'
import { preloadDeferredParts } from '../dashboard/deferredParts'
import { liveSession, resetLiveSessionState } from './liveSession'
import type { LiveState } from '../backend/liveRecords'
import { applyLiveState, resetLiveResume } from './resume'
import { stopSession } from './sessionControl'

enableAutoUnmount(afterEach)

const NOW = 2_000_000
const ramp = buildProtocol('vo2max_ramp', DEFAULT_PROTOCOL_PARAMS)

const recording = (extra: Partial<LiveState> = {}): LiveState => ({
  phase: 'recording',
  sessionId: 'session-7',
  elapsedMs: 95_500,
  metabolicMode: { id: 'kvx1', label: 'KVX-1' },
  activityType: 'cycling',
  protocolConfig: JSON.stringify(ramp),
  analyser: { id: 'F0:01', name: 'KVX1-0042', deviceType: 'Kvx1', serialNumber: '0042', battery: null, isDemo: false },
  heartRate: { origin: 'ant', name: 'Garmin #4321', deviceId: null },
  power: { origin: 'bluetooth', name: 'Smart Trainer X1', deviceId: 'F0:30', hasFtms: true },
  ...extra,
})

beforeEach(() => {
  vi.useFakeTimers({ now: NOW })
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetAntLinks()
  resetLiveSessionState()
  resetLiveResume()
})

afterEach(async () => {
  fakeBackend({ stop_live: () => null, stop_preview: () => null })
  if (liveSession.sessionPhase !== 'idle') await stopSession()
  stopScanning()
  vi.useRealTimers()
})

describe('a page that loads while a recording runs', () => {
  it('shows the recording at its elapsed time and stage, with the devices on their cards', async () => {
    fakeBackend({})
    applyLiveState(recording(), NOW)
    expect(liveSession).toMatchObject({
      sessionPhase: 'recording', isRecording: true, currentSessionId: 'session-7', activityType: 'cycling',
      elapsedSeconds: 95, currentStageIndex: 0, stageElapsedSeconds: 95, metabolicMode: { id: 'kvx1', label: 'KVX-1' },
    })
    expect(liveSession.protocol?.stages).toHaveLength(ramp.stages.length)
    expect(deviceState).toMatchObject({
      spiroConnected: true, spiroDeviceType: 'Kvx1', spiroDeviceId: 'F0:01', spiroSerial: '0042',
      hrConnected: true, hrDeviceName: 'Garmin #4321', hrDeviceId: null,
      powerConnected: true, powerDeviceName: 'Smart Trainer X1', powerDeviceId: 'F0:30', ftmsAvailable: true,
    })
    expect(antLinks.hr).toMatchObject({ state: 'streaming', name: 'Garmin #4321' })
    // The clock goes on from the back end's time.
    await vi.advanceTimersByTimeAsync(90_000)
    expect(liveSession.elapsedSeconds).toBe(185)
    expect(liveSession.currentStageIndex).toBe(1)
  })

  it('places the protocol after a stored jump to the cool-down', () => {
    fakeBackend({})
    const jumped = { ...ramp, jumps: [{ atS: 60.5, toIndex: ramp.stages.length - 1 }] }
    applyLiveState(recording({ protocolConfig: JSON.stringify(jumped) }), NOW)
    expect(liveSession.currentStageIndex).toBe(ramp.stages.length - 1)
    expect(liveSession.stageElapsedSeconds).toBe(35)
  })

  it('shows a preview of the demo analyser without a protocol; an idle answer only fills the cards', () => {
    fakeBackend({})
    applyLiveState({
      ...recording(), phase: 'idle', sessionId: null, elapsedMs: 0, activityType: null, protocolConfig: null,
      analyser: { id: null, name: null, deviceType: null, serialNumber: null, battery: null, isDemo: true }, heartRate: null, power: null,
    })
    expect(liveSession.sessionPhase).toBe('idle')
    expect(deviceState).toMatchObject({ demoAnalyser: true, spiroConnected: true, spiroSerial: 'DEMO-0001' })
    applyLiveState({ ...recording(), phase: 'preview', sessionId: null, activityType: null, protocolConfig: null }, NOW)
    expect(liveSession).toMatchObject({ sessionPhase: 'preview', isRecording: false, activityType: 'general', protocol: null })
  })
})

describe('the dashboard after a reload', () => {
  it('asks what runs before it scans: a running recording shows its bar and nothing is scanned or connected', async () => {
    vi.useRealTimers()
    await preloadDeferredParts()
    localStorage.setItem('ventalora.licenseAccepted', 'true')
    const ana = personJson('a', 'Ana', { isActive: true })
    personsStore.persons = [ana as never]
    personsStore.activePerson = ana as never
    const fake = fakeBackend({
      get_live_state: () => recording(),
      scan_devices: () => '[]',
      check_ant_dongle: () => false,
    })
    await mountAt(Dashboard, '/')
    await flushPromises()
    expect(document.querySelector('[data-testid="bar-phase"]')?.textContent?.trim()).toBe('Recording')
    expect(document.querySelector('[data-testid="stop"]')).not.toBeNull()
    expect(fake.names()).toEqual(['get_live_state'])
  })
})
