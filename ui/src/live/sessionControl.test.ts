import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { deviceState, createDeviceState } from '../devices/deviceState'
import { fakeBackend } from '../testing/fakeBackend'
import { buildProtocol, personalizeParams } from '../protocols/protocol'
import { liveSession, resetLiveSessionState, submitRpe, applyReading } from './liveSession'
import { applyPower } from './liveStreams'
import {
  closeSessionSaved,
  defaultSessionName,
  resetLiveSession,
  sessionSavedState,
  startPreview,
  startRecording,
  stopSession,
} from './sessionControl'

const MODE = { id: 'calibre', label: 'Calibre' }

function backend(overrides: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({
    start_demo_preview: () => null,
    start_preview_session: () => null,
    get_metabolic_mode: () => MODE,
    begin_recording: () => 'session-1',
    update_session_name: () => null,
    stop_live: () => null,
    stop_preview: () => null,
    save_session_rpe: () => null,
    ...overrides,
  })
}

/** Runs a transition to its end while the fake clock moves on. */
async function run(promise: Promise<void>) {
  await vi.advanceTimersByTimeAsync(600)
  await promise
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
  Object.assign(deviceState, createDeviceState(), { spiroConnected: true, demoAnalyser: true })
  resetLiveSession()
  closeSessionSaved()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(async () => {
  // Leave no timer or subscription behind.
  if (liveSession.sessionPhase !== 'idle') {
    backend()
    await run(stopSession())
  }
  resetLiveSessionState()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('preview', () => {
  it('starts the demo preview after the scan has settled, with the model', async () => {
    const fake = backend()
    const protocol = buildProtocol('vo2max_ramp', personalizeParams(70, null))
    const started = startPreview('cycling', protocol)
    await vi.advanceTimersByTimeAsync(499)
    expect(fake.names()).toEqual([])
    await run(started)
    expect(fake.names()).toEqual(['start_demo_preview', 'get_metabolic_mode'])
    expect(liveSession).toMatchObject({ sessionPhase: 'preview', activityType: 'cycling', protocol, metabolicMode: MODE, error: null })
    await vi.advanceTimersByTimeAsync(3000)
    expect(liveSession.elapsedSeconds).toBe(3)
  })

  it('asks a real analyser for its preview with the raw-stream setting', async () => {
    Object.assign(deviceState, { demoAnalyser: false, rawStreamEnabled: true })
    const fake = backend()
    await run(startPreview())
    expect(fake.calls[0]).toEqual(['start_preview_session', { recordRaw: true }])
    expect(liveSession.activityType).toBe('general')
  })

  it('stays idle and shows the error when the back end refuses', async () => {
    backend({ start_demo_preview: () => { throw 'No spirometry device connected' } })
    await run(startPreview('running'))
    expect(liveSession.sessionPhase).toBe('idle')
    expect(liveSession.error).toBe('Failed to start preview: No spirometry device connected')
  })

  it('a failing model query only warns', async () => {
    backend({ get_metabolic_mode: () => { throw 'busy' } })
    await run(startPreview())
    expect(liveSession.sessionPhase).toBe('preview')
    expect(liveSession.metabolicMode).toBeNull()
    expect(console.warn).toHaveBeenCalledWith('[Session] Failed to fetch initial metabolic mode: busy')
  })

  it('a second click while starting starts nothing more', async () => {
    const fake = backend()
    const first = startPreview()
    const second = startPreview()
    await run(Promise.all([first, second]).then(() => {}))
    expect(fake.names().filter((n) => n === 'start_demo_preview')).toHaveLength(1)
  })

  it('follows heart rate, power with its 3-s mean, cadence and balance, and the model events', async () => {
    const fake = backend()
    await run(startPreview())
    fake.emit('hr-data', { heartRateBpm: 142, contactDetected: null, rrIntervalsMs: [] })
    fake.emit('hr-data', { heartRateBpm: null })
    expect(liveSession.currentHr).toBe(142)
    fake.emit('power-data', { powerWatts: 200, cadenceRpm: 90, pedalBalancePct: 51.6 })
    await vi.advanceTimersByTimeAsync(1000)
    fake.emit('power-data', { powerWatts: 220, cadenceRpm: null, pedalBalancePct: null })
    expect(liveSession).toMatchObject({ currentPower: 220, currentPower3s: 210, currentCadence: 90, currentBalanceRight: 52, currentBalanceLeft: 48 })
    await vi.advanceTimersByTimeAsync(3000)
    expect(liveSession.currentPower3s).toBe(220) // the 200 W sample is older than 3 s, the 220 W one is 3 s old
    await vi.advanceTimersByTimeAsync(1000)
    expect(liveSession.currentPower3s).toBeNull()
    fake.emit('metabolic-mode', null)
    expect(liveSession.metabolicMode).toBeNull()
    fake.emit('cycling-dynamics', { seated: true })
    expect(liveSession.currentDynamics).toEqual({ seated: true })
  })

  it.each([
    ['a Bluetooth strap', 'device-disconnected', 'hr', { currentHr: null, currentPower: 220 }],
    ['an ANT+ power meter', 'ant-disconnected', 'power', { currentHr: 142, currentPower: null, currentPower3s: null, currentCadence: null, currentBalanceLeft: null }],
    ['the analyser (the dashboard stops the session)', 'device-disconnected', 'spiro', { currentHr: 142, currentPower: 220 }],
  ])('%s lost mid-session shows no value any more', async (_, event, kind, after) => {
    const fake = backend()
    await run(startPreview())
    fake.emit('hr-data', { heartRateBpm: 142 })
    fake.emit('power-data', { powerWatts: 220, cadenceRpm: 91, pedalBalancePct: 50 })
    fake.emit(event, kind)
    expect(liveSession).toMatchObject(after)
    await vi.advanceTimersByTimeAsync(1000)
    if (kind === 'power') expect(liveSession.currentPower3s).toBeNull()
  })

  it('a power record without a finite power changes no power value', () => {
    applyPower({ powerWatts: null, cadenceRpm: Number.NaN })
    expect(liveSession.currentPower).toBeNull()
    expect(liveSession.currentCadence).toBeNull()
  })
})

describe('recording', () => {
  it('sends the protocol without its jumps, renames a demo session and shifts the preview breaths', async () => {
    const fake = backend()
    const protocol = { ...buildProtocol('fatmax_gxt', personalizeParams(70, 250)), jumps: [{ atS: 95.5, toIndex: 9 }] }
    await run(startPreview('cycling', protocol))
    await vi.advanceTimersByTimeAsync(45_000)
    applyReading({ second: 40, vo2: 1000 })
    await startRecording()
    const begin = fake.calls.find(([n]) => n === 'begin_recording')!
    expect(begin[1].activityType).toBe('cycling')
    const sent = JSON.parse(begin[1].protocolConfig as string)
    expect(Object.keys(sent)).toEqual(['type', 'inputMode', 'stages'])
    expect(sent.stages).toEqual(protocol.stages)
    expect(Object.keys(sent.stages[1])).toEqual(['name', 'durationS', 'targetWatts', 'instructions'])
    expect(fake.calls.find(([n]) => n === 'update_session_name')![1]).toEqual({ sessionId: 'session-1', name: 'Demo — Cycling' })
    expect(liveSession).toMatchObject({ sessionPhase: 'recording', isRecording: true, currentSessionId: 'session-1', elapsedSeconds: 0, breathCount: 0, currentStageIndex: 0 })
    expect(liveSession.history[0].second).toBe(-5)
    await vi.advanceTimersByTimeAsync(2000)
    expect(liveSession.elapsedSeconds).toBe(2)
  })

  it('sends null without a protocol and no rename for a real analyser', async () => {
    deviceState.demoAnalyser = false
    const fake = backend()
    await run(startPreview('rest'))
    await startRecording()
    expect(fake.calls.find(([n]) => n === 'begin_recording')![1]).toEqual({ activityType: 'rest', protocolConfig: null })
    expect(fake.names()).not.toContain('update_session_name')
  })

  it('starts only from the preview, and a second click starts no second session', async () => {
    const fake = backend()
    await startRecording()
    expect(console.error).toHaveBeenCalledWith('[Session] Can only start recording from preview')
    await run(startPreview())
    await Promise.all([startRecording(), startRecording()])
    expect(fake.names().filter((n) => n === 'begin_recording')).toHaveLength(1)
  })

  it('keeps the preview and shows the error when the recording is refused', async () => {
    backend({ begin_recording: () => { throw 'No active person. Create a person first.' } })
    await run(startPreview())
    await startRecording()
    expect(liveSession.sessionPhase).toBe('preview')
    expect(liveSession.error).toBe('Failed to start recording: No active person. Create a person first.')
  })

  it('a recording that opens after Cancel was pressed is closed again', async () => {
    let open!: (id: string) => void
    const fake = backend({ begin_recording: () => new Promise((resolve) => (open = resolve)) })
    await run(startPreview())
    const recording = startRecording()
    await vi.advanceTimersByTimeAsync(0)
    await stopSession()
    open('late-session')
    await recording
    expect(liveSession.sessionPhase).toBe('idle')
    expect(fake.names().filter((n) => n === 'stop_live')).toHaveLength(1)
    expect(sessionSavedState.show).toBe(false)
  })
})

describe('stop', () => {
  async function record(activity: 'rest' | 'cycling', seconds: number) {
    const fake = backend()
    await run(startPreview(activity))
    await startRecording()
    await vi.advanceTimersByTimeAsync(seconds * 1000)
    return fake
  }

  it('opens the saved dialog with the default name and sends no ratings when there are none', async () => {
    const fake = await record('rest', 65)
    applyReading({ breathCount: 1 })
    applyReading({ breathCount: 2 })
    await stopSession()
    expect(fake.names()).not.toContain('save_session_rpe')
    expect(fake.names()).toContain('stop_live')
    expect({ ...sessionSavedState }).toEqual({ show: true, sessionId: 'session-1', defaultName: 'Rest — 01:05', durationSeconds: 65, breathCount: 2 })
    expect(liveSession.sessionPhase).toBe('idle')
    expect(liveSession.history).toHaveLength(0)
  })

  it('saves the ratings before stopping', async () => {
    const fake = await record('cycling', 10)
    submitRpe(7)
    await stopSession()
    const rpe = fake.calls.find(([n]) => n === 'save_session_rpe')!
    expect(rpe[1]).toEqual({ sessionId: 'session-1', rpeData: JSON.stringify([{ second: 10, value: 7 }]) })
    expect(fake.names().indexOf('save_session_rpe')).toBeLessThan(fake.names().indexOf('stop_live'))
  })

  it('a failed stop opens no saved dialog but still ends the session in the interface', async () => {
    backend()
    await run(startPreview())
    await startRecording()
    backend({ stop_live: () => { throw 'Not connected' } })
    await stopSession()
    expect(sessionSavedState.show).toBe(false)
    expect(liveSession.sessionPhase).toBe('idle')
    expect(console.error).toHaveBeenCalledWith('[Session] Stop failed:', 'Not connected')
  })

  it('a second click on Stop stops once', async () => {
    const fake = await record('cycling', 5)
    await Promise.all([stopSession(), stopSession()])
    expect(fake.names().filter((n) => n === 'stop_live')).toHaveLength(1)
  })

  it.each([
    ['demo analyser: nothing is sent', true, []],
    ['real analyser: stop_preview', false, ['stop_preview']],
  ])('ends a preview, %s', async (_, demo, sent) => {
    deviceState.demoAnalyser = demo
    const fake = backend()
    await run(startPreview())
    const before = fake.calls.length
    await stopSession()
    expect(fake.names().slice(before)).toEqual(sent)
    expect(sessionSavedState.show).toBe(false)
  })
})

describe('defaultSessionName', () => {
  it.each([
    ['cycling', 425, 'Cycling — 07:05'],
    ['rest', 65, 'Rest — 01:05'],
    ['general', 0, 'General — 00:00'],
    ['running', 6000, 'Running — 100:00'],
  ])('%s for %i s', (activity, seconds, name) => {
    expect(defaultSessionName(activity, seconds)).toBe(name)
  })
})
