import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { fakeBackend, mountAt, personJson, vo2masterStatus } from '../testing/fakeBackend'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { resetDeviceModule, stopScanning } from '../devices/scan'
import { personsStore, type Person } from '../persons/personsStore'
import { liveSession, resetLiveSessionState } from '../live/liveSession'
import { closeSessionSaved, sessionSavedState, stopSession } from '../live/sessionControl'
import { setMusicEnvironment } from '../music/sessionMusic'
import { FakeContext, fakeEnvironment } from '../testing/fakeAudio'
import { vo2masterStore } from '../devices/vo2master'
import SessionSavedDialog from '../live/SessionSavedDialog.vue'
import Dashboard from './Dashboard.vue'
import { preloadDeferredParts } from './deferredParts'
import { BRIEF_MOTION_MS } from '../ground/briefMotion'

// The dialogs and the live view load as modules of their own, as after the
// first screen in the program.
beforeAll(() => preloadDeferredParts())

enableAutoUnmount(afterEach)

const ana = personJson('a', 'Ana', { isActive: true, weightKg: 70, ftpWatts: null, primarySport: 'running' }) as Person

function backend(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({
    scan_devices: () => { throw 'Bluetooth adapter not found' },
    check_ant_dongle: () => false,
    start_demo_device: () => true,
    start_demo_preview: () => null,
    get_metabolic_mode: () => ({ id: 'calibre', label: 'Calibre' }),
    begin_recording: () => 'session-9',
    update_session_name: () => null,
    update_session_description: () => null,
    stop_live: () => null,
    ...extra,
  })
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  localStorage.setItem('ventalora.licenseAccepted', 'true')
  Object.assign(deviceState, createDeviceState())
  resetDeviceModule()
  resetLiveSessionState()
  closeSessionSaved()
  personsStore.persons = [ana]
  personsStore.activePerson = ana
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(async () => {
  if (liveSession.sessionPhase !== 'idle') await stopSession()
  stopScanning()
  resetLiveSessionState()
  document.body.innerHTML = ''
  localStorage.clear()
  i18n.global.locale.value = 'en'
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const q = (selector: string) => document.querySelector<HTMLElement>(selector)
async function click(selector: string) {
  const el = q(selector)
  expect(el, selector).not.toBeNull()
  el!.click()
  await flushPromises()
}

/** Connects the demo analyser from its card, starts a preview of the chosen protocol. */
async function preview(protocol: string, activity = 'cycling') {
  await click('[data-testid="select-spiro"]')
  await click('[data-device="demo-spiro"]')
  await click('[data-testid="start-session"]')
  await click(`[data-activity="${activity}"]`)
  await click(`[data-protocol="${protocol}"]`)
  await click('[data-testid="start-confirm"]')
  await vi.advanceTimersByTimeAsync(600)
  await flushPromises()
}

describe('dashboard', () => {
  it('welcomes without any person', async () => {
    backend()
    personsStore.persons = []
    personsStore.activePerson = null
    await mountAt(Dashboard, '/')
    expect(q('[data-testid="welcome"]')?.textContent).toContain('Welcome to Ventalora')
    expect(q('[data-testid="device-cards"]')).toBeNull()
  })

  it('scans on opening, offers the demo devices, and shows Start Session once the analyser is connected', async () => {
    const fake = backend()
    await mountAt(Dashboard, '/')
    expect(fake.names()).toContain('scan_devices')
    expect(q('[data-testid="scanning"]')?.textContent).toContain('Scanning for devices…')
    expect(q('[data-testid="start-session"]')).toBeNull()
    await click('[data-testid="select-spiro"]')
    expect(q('[data-testid="device-picker"] h2')?.textContent).toBe('Select VO2 Analyzer')
    await click('[data-device="demo-spiro"]')
    expect(q('[data-testid="device-picker"]')).toBeNull()
    expect(q('[data-testid="spiro-status"]')?.textContent).toContain('DEMO-0001')
    expect(q('[data-testid="battery"]')?.dataset.icon).toBe('battery-full')
    expect(q('[data-testid="start-session"]')?.textContent?.trim()).toBe('Start Session')
    expect(q('[data-testid="device-log"] summary')?.textContent).toContain('Device Log (')
  })

  it('turns the scanning indicator for a few seconds only, while the scans go on and the text stays', async () => {
    const fake = backend()
    await mountAt(Dashboard, '/')
    const turns = () => [...q('[data-testid="scanning-icon"]')!.classList].some((c) => c.includes('animate-'))
    expect(turns()).toBe(true)
    await vi.advanceTimersByTimeAsync(BRIEF_MOTION_MS)
    expect(turns()).toBe(false)
    const scans = fake.names().filter((n) => n === 'scan_devices').length
    await vi.advanceTimersByTimeAsync(60_000)
    expect(fake.names().filter((n) => n === 'scan_devices').length).toBeGreaterThan(scans)
    expect(turns()).toBe(false)
    expect(q('[data-testid="scanning"]')?.textContent).toContain('Scanning for devices…')
    expect(q('[data-testid="scanning"]')?.textContent).toContain('Looking for nearby Bluetooth and ANT+ devices.')

    // Shown again once the analyser is gone: it turns again, for as long.
    await click('[data-testid="select-spiro"]')
    await click('[data-device="demo-spiro"]')
    expect(q('[data-testid="scanning"]')).toBeNull()
    deviceState.spiroConnected = false
    await flushPromises()
    expect(turns()).toBe(true)
    await vi.advanceTimersByTimeAsync(BRIEF_MOTION_MS)
    expect(turns()).toBe(false)
  })

  it('the start dialog personalises the protocol, previews it, and needs a power meter for a power protocol', async () => {
    backend()
    await mountAt(Dashboard, '/')
    await click('[data-testid="select-spiro"]')
    await click('[data-device="demo-spiro"]')
    await click('[data-testid="start-session"]')
    // Ana runs: the running protocols are offered first.
    expect(q('[data-protocol="vo2max_run_ramp"]')).not.toBeNull()
    expect(q('[data-protocol="vo2max_ramp"]')).toBeNull()
    await click('[data-activity="cycling"]')
    await click('[data-protocol="vo2max_ramp"]')
    expect(q('[data-testid="defaults-line"]')?.textContent).toBe('Defaults for Ana: 70 kg (set FTP in the profile for better defaults)')
    expect(q('[data-param="startWatts"] [data-value]')?.textContent).toBe('55 W')
    expect(q('[data-testid="top-step"]')?.textContent).toContain('230 W')
    expect(q('[data-testid="preview-steps"]')?.textContent).toBe('10')
    expect(q('[data-testid="preview-duration"]')?.textContent).toBe('≈ 18 min')
    expect(q('[data-testid="preview-peak"]')?.textContent).toBe('230 W')
    expect(q('[data-protocol="vo2max_ramp"]')?.textContent).toContain('No power meter — targets are shown but not measured.')
    const start = q('[data-testid="start-confirm"]') as HTMLButtonElement
    expect(start.disabled).toBe(true)
    expect(start.title).toBe('Connect a power meter to run this protocol')
    await click('[data-param="stepCount"] [data-step="1"]')
    expect(q('[data-testid="preview-steps"]')?.textContent).toBe('11')
    // Changing the activity drops a protocol it does not offer.
    await click('[data-activity="rest"]')
    expect(q('[data-testid="protocol-preview"]')).toBeNull()
  })

  it('offers music for a protocol but the resting-rate one, stores each choice, and plays it while recording', async () => {
    const audio = new FakeContext()
    setMusicEnvironment(fakeEnvironment(audio, { now: Date.now() }).env)
    localStorage.setItem('ventalora.sessionMusic', 'liquid')
    backend({ update_session_protocol_config: () => null })
    await mountAt(Dashboard, '/')
    await click('[data-testid="select-spiro"]')
    await click('[data-device="demo-spiro"]')
    await click('[data-testid="start-session"]')
    await click('[data-activity="rest"]')
    await click('[data-protocol="rmr"]')
    expect(q('[data-testid="music-choice"]')).toBeNull()
    await click('[data-activity="running"]')
    await click('[data-protocol="vo2max_run_ramp"]')
    expect(q('[data-testid="music-choice"]')?.textContent).toContain('Plays while recording and follows the stages — a countdown before every step up.')
    expect(q('[data-music="liquid"]')?.className).toContain('border-accent')
    await click('[data-music="off"]')
    expect(localStorage.getItem('ventalora.sessionMusic')).toBe('off')
    await click('[data-music="liquid"]')
    expect(localStorage.getItem('ventalora.sessionMusic')).toBe('liquid')
    await click('[data-testid="start-confirm"]')
    await vi.advanceTimersByTimeAsync(600)
    await flushPromises()
    expect(liveSession.protocol?.musicStyle).toBe('liquid')
    await click('[data-testid="start-recording"]')
    await click('[data-testid="warmup-start"]')
    expect(audio.of('rest').length + audio.of('l1').length).toBe(1)
    expect(q('[data-testid="protocol-runner"]')).not.toBeNull()
    const mute = q('[data-testid="music-mute"]')!
    expect(mute.title).toBe('Mute music')
    await click('[data-testid="music-mute"]')
    expect(mute.title).toBe('Unmute music')
    expect(audio.gains[0].gain.events.at(-1)?.slice(0, 2)).toEqual(['ramp', 0])
  })

  it('runs a protocol through preview, recording, stop and the saved dialog', async () => {
    const fake = backend()
    await mountAt(Dashboard, '/')
    // The shell holds the saved dialog beside the screen.
    await mountAt(SessionSavedDialog, '/')
    await preview('rmr', 'rest')
    expect(q('[data-testid="bar-phase"]')?.textContent).toBe('Preview')
    expect(q('[data-testid="device-footer"]')?.textContent).toBe('Device: Calibre Bio · Haldane, dry basis')
    fake.emit('breath-data', { second: 2, breathCount: 1, vo2: 300, oxygenPct: 16.8, carbonDioxidePct: 3.9 })
    await flushPromises()
    // Not ready yet: the warm-up dialog first.
    await click('[data-testid="start-recording"]')
    expect(q('[data-testid="warmup-dialog"] h2')?.textContent).toBe('Sensor warming up')
    expect(q('[data-testid="warmup-status"]')?.textContent).toContain('1 / 5')
    expect(q('[data-testid="warmup-status"]')?.textContent).toContain('16.8% (< 18%)')
    expect(q('[data-testid="warmup-status"]')?.textContent).toContain('3.90% (> 1.5%)')
    await click('[data-testid="warmup-start"]')
    await flushPromises()
    expect(q('[data-testid="bar-phase"]')?.textContent).toBe('Recording')
    const sent = JSON.parse(fake.calls.find(([n]) => n === 'begin_recording')![1].protocolConfig as string)
    expect(sent.type).toBe('rmr')
    expect(sent.stages.map((s: { name: string }) => s.name)).toEqual(['Acclimatization', 'Settling', 'Measurement'])
    await vi.advanceTimersByTimeAsync(65_000)
    expect(q('[data-testid="elapsed"]')?.textContent).toBe('01:05')
    // A second click on Stop stops once.
    q('[data-testid="stop"]')!.click()
    q('[data-testid="stop"]')?.click()
    await flushPromises()
    expect(fake.names().filter((n) => n === 'stop_live')).toHaveLength(1)
    expect(q('[data-testid="saved-summary"]')?.textContent).toBe('1 min, 0 breaths')
    expect((q('[data-testid="saved-name"]') as HTMLInputElement).value).toBe('Rest — 01:05')
    const notes = q('[data-testid="saved-notes"]') as HTMLTextAreaElement
    notes.value = '  felt easy  '
    notes.dispatchEvent(new Event('input'))
    await click('[data-testid="saved-save"]')
    expect(fake.calls.find(([n]) => n === 'update_session_description')![1]).toEqual({ sessionId: 'session-9', description: 'felt easy' })
    // The name was left as proposed: only the demo rename went out.
    expect(fake.calls.filter(([n]) => n === 'update_session_name').map(([, a]) => a.name)).toEqual(['Demo — Rest'])
    expect(sessionSavedState.show).toBe(false)
  })

  it('a lost analyser during a recording stops it, keeps what was recorded and clears the analyser', async () => {
    const fake = backend()
    await mountAt(Dashboard, '/')
    await preview('free', 'general')
    await click('[data-testid="start-recording"]')
    await click('[data-testid="warmup-start"]')
    fake.emit('breath-data', { second: 1, breathCount: 1, vo2: 900 })
    await flushPromises()
    fake.emit('device-disconnected', 'spiro')
    await flushPromises()
    expect(fake.names()).toContain('stop_live')
    expect(liveSession.sessionPhase).toBe('idle')
    expect(sessionSavedState).toMatchObject({ show: true, sessionId: 'session-9', breathCount: 1 })
    expect(deviceState).toMatchObject({ spiroConnected: false, spiroDeviceType: null, availableDevices: [] })
  })

  it('a lost analyser while idle only updates the device state', async () => {
    const fake = backend()
    deviceState.spiroConnected = true
    await mountAt(Dashboard, '/')
    fake.emit('device-disconnected', 'spiro')
    await flushPromises()
    expect(deviceState.spiroConnected).toBe(false)
    expect(fake.names()).not.toContain('stop_live')
    expect(sessionSavedState.show).toBe(false)
  })

  it.each(['spiro', 'Vo2Master'])('a lost analyser reported as "%s" clears it and the VO2 Master status', async (payload) => {
    const fake = backend()
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Vo2Master', spiroDeviceId: 'C0:FF:EE:00:00:02' })
    vo2masterStore.status = vo2masterStatus({ calibrationStatus: 'valid' })
    await mountAt(Dashboard, '/')
    fake.emit('device-disconnected', payload)
    await flushPromises()
    expect(deviceState).toMatchObject({ spiroConnected: false, spiroDeviceType: null, spiroDeviceId: null })
    expect(vo2masterStore.status).toBeNull()
  })

  it('the cards\' calibrate button opens the calibration dialog, which closes again', async () => {
    backend({ get_kvx1_sensor_status: () => null })
    Object.assign(deviceState, { spiroConnected: true, spiroDeviceType: 'Kvx1', spiroSerial: '0042' })
    await mountAt(Dashboard, '/')
    await click('[data-testid="calibrate-spiro"]')
    expect(q('[data-testid="calibrate-analyser"]')?.textContent).toContain('0042')
    await click('[data-testid="calibration-modal-close"]')
    expect(q('[data-testid="calibration-modal"]')).toBeNull()
  })

  it('shows the stale-data banner more than 10 s after the last breath, on the 2-s clock', async () => {
    const fake = backend()
    await mountAt(Dashboard, '/')
    await preview('free', 'general')
    await vi.advanceTimersByTimeAsync(20_000)
    expect(q('[data-testid="stale-banner"]')).toBeNull() // no breath yet
    fake.emit('breath-data', { second: 20, vo2: 800 })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(q('[data-testid="stale-banner"]')).toBeNull()
    await vi.advanceTimersByTimeAsync(2_000)
    expect(q('[data-testid="stale-banner"]')?.textContent?.trim()).toMatch(/^No breath data received for 1[12]s — check mask and device connection$/)
    fake.emit('breath-data', { second: 33, vo2: 800 })
    await vi.advanceTimersByTimeAsync(2_000)
    expect(q('[data-testid="stale-banner"]')).toBeNull()
  })

  it('writes the weight in the start dialog in German number format', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    const bea = personJson('b', 'Bea', { isActive: true, weightKg: 58.5, ftpWatts: 210, primarySport: 'cycling' }) as Person
    personsStore.persons = [bea]
    personsStore.activePerson = bea
    backend()
    await mountAt(Dashboard, '/')
    await click('[data-testid="select-spiro"]')
    await click('[data-device="demo-spiro"]')
    await click('[data-testid="start-session"]')
    await click('[data-protocol="vo2max_ramp"]')
    expect(q('[data-testid="defaults-line"]')?.textContent).toContain('58,5 kg')
  })

  it('speaks German', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    backend()
    await mountAt(Dashboard, '/')
    expect(q('[data-testid="scanning"]')?.textContent).not.toContain('Scanning for devices')
    expect(q('[data-testid="select-spiro"]')?.textContent?.trim()).not.toBe('Select')
  })
})
