import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { logger } from '../ground/logger'
import { liveSession } from '../live/liveSession'
import { personsStore, type Person } from '../persons/personsStore'
import { browserEnvironment } from '../music/engine'
import { setMusicEnvironment } from '../music/sessionMusic'
import { emptyReading } from '../testing/edfCases'
import { FakeContext, fakeEnvironment } from '../testing/fakeAudio'
import { syntheticRamp } from '../testing/syntheticRamp'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import SessionDetail from './SessionDetail.vue'
import { READING_KEYS, type Session, type SessionReading } from '../backend/sessionRecords'

enableAutoUnmount(afterEach)

vi.mock('../ground/download', () => ({ downloadText: vi.fn(async (_t: string, name: string) => name), downloadBytes: vi.fn(async (_b: Uint8Array, name: string) => name) }))
vi.mock('../backend/programCalls', () => ({ appVersion: vi.fn(async () => '0.1.1') }))
const { downloadText, downloadBytes } = await import('../ground/download')

function session(extra: Partial<Session> = {}): Session {
  return {
    id: 's1', personId: 'p1', deviceId: null, name: 'Ramp Test #2 (Bike)', activityType: 'cycling', protocol: 'vo2max_ramp', protocolConfig: null,
    description: null, startedAt: '2026-04-15 10:00:00', endedAt: null, durationSeconds: 1500, totalBreaths: 750,
    status: 'completed', hasPower: true, hasHr: true, rpeData: '[{"second":20,"value":4,"stageName":"Base"},{"second":80,"value":8}]',
    createdAt: '2026-04-15 10:00:00', spiroDeviceName: 'Calibre Bio', spiroDeviceType: null, spiroFirmware: '1.2', spiroSerial: null,
    spiroBatteryPct: null, spiroIsDemo: false, hrDeviceName: null, hrIsDemo: false, powerDeviceName: null, powerIsDemo: false,
    metabolicModel: 'calibre', venturiSize: null, maskSize: null, ...extra,
  }
}

/** The synthetic ramp (VT1 180 W, VT2 290 W) as stored readings. */
function rampReadings(): SessionReading[] {
  return syntheticRamp({ vt1Watts: 180, vt2Watts: 290, topWatts: 350 }).map((r) =>
    emptyReading(r.second, { vo2MlMin: r.vo2MlMin, vco2MlMin: r.vco2MlMin, veStpd: r.veStpd, heartRateBpm: r.heartRateBpm, powerWatts: r.powerWatts, endTidalCo2Pct: r.endTidalCo2Pct, breathDurationS: 2 }),
  )
}

function backend(s: Session | null, readings: SessionReading[], extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackend({
    get_session: () => JSON.stringify(s),
    get_session_readings_columns: () => JSON.parse(JSON.stringify(Object.fromEntries(READING_KEYS.map((k) => [k, readings.map((r) => r[k])])))),
    get_session_raw_samples: () => '[]',
    export_session_json: () => '{"session":{}}',
    export_session_csv: () => 'second\n',
    stop_demo_device: () => null,
    start_demo_device: () => true,
    ...extra,
  })
}

const text = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).text()
const openTab = async (w: VueWrapper, tab: string) => {
  await w.find(`[data-tab="${tab}"]`).trigger('click')
  await flushPromises()
}

beforeEach(() => {
  Object.assign(deviceState, createDeviceState())
  personsStore.persons = [personJson('p1', 'Ana', { weightKg: 70 }) as Person]
  personsStore.activePerson = personsStore.persons[0]
  vi.mocked(downloadText).mockClear()
  vi.mocked(downloadBytes).mockClear()
})

describe('the session report', () => {
  it('shows the results of a ramp, its thresholds, the nine panels and the 30-s table', async () => {
    backend(session(), rampReadings())
    const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
    expect(text(wrapper, 'report-title')).toContain('Ramp Test #2 (Bike)')
    expect(text(wrapper, 'report-breaths')).toBe('751 breaths')
    expect(text(wrapper, 'result-peak-power')).toContain('350')
    const entries = wrapper.findAll('[data-testid="rpe-entry"]').map((e) => e.findAll('span').map((s) => s.text()))
    expect(entries.map((spans) => [spans[0], spans[2], spans[3]])).toEqual([['4', 'Base', '0:20'], ['8', '1:20', '1:20']])
    expect(liveSession.history.length).toBe(751)
    expect(text(wrapper, 'report-footer')).toBe('Device: Calibre Bio · Calibre Bio · Haldane, dry basis · fw 1.2')

    await openTab(wrapper, 'zones')
    // VT1's range holds the ramp's true VT1 of 180 W.
    const [, lo, hi] = /(\d+)–(\d+) W/.exec(text(wrapper, 'threshold-vt1')) ?? []
    expect(Number(lo)).toBeLessThanOrEqual(180)
    expect(Number(hi)).toBeGreaterThanOrEqual(180)
    expect(text(wrapper, 'threshold-vt2')).toMatch(/\d+–\d+ W/)
    expect(wrapper.findAll('[data-testid="zone-row"]')).toHaveLength(5)

    await openTab(wrapper, 'nine')
    expect(wrapper.findAll('[data-testid^="panel-"]').filter((b) => /^panel-\d$/.test(b.attributes('data-testid') ?? ''))).toHaveLength(9)
    await wrapper.find('[data-testid="panel-5"]').trigger('click')
    expect(text(wrapper, 'panel-dialog-title')).toBe('5. V-slope')
    await wrapper.find('[data-testid="panel-next"]').trigger('click')
    expect(text(wrapper, 'panel-dialog-title')).toBe('6. Ventilatory equivalents')

    await openTab(wrapper, 'table')
    expect(wrapper.findAll('[data-testid="table-row"]')).toHaveLength(51)
    expect(wrapper.html()).not.toMatch(/NaN|Infinity/)
  })

  it('too few breaths, no power, no heart rate: "not enough data" answers, no Zones tab, never NaN', async () => {
    const readings = [emptyReading(0, { vo2MlMin: 1000, vco2MlMin: 800, veStpd: 20 }), emptyReading(3, { vo2MlMin: Number.NaN, veStpd: 1e308 })]
    backend(session({ protocol: null }), readings)
    const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
    expect(wrapper.find('[data-tab="zones"]').exists()).toBe(false)
    for (const tab of ['results', 'nine', 'table', 'metadata']) {
      await openTab(wrapper, tab)
      expect(wrapper.html()).not.toMatch(/NaN|Infinity/)
    }
    await openTab(wrapper, 'nine')
    expect(wrapper.find('[data-panel="hr_o2pulse"] [data-testid="panel-no-data"]').exists()).toBe(true)
  })

  it('a ramp too short for thresholds says so in both columns', async () => {
    const readings = Array.from({ length: 11 }, (_, i) => emptyReading(i * 3, { vo2MlMin: 2000, vco2MlMin: 1800, veStpd: 50, powerWatts: 100 + 10 * i }))
    backend(session(), readings)
    const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
    await openTab(wrapper, 'zones')
    expect(wrapper.findAll('[data-testid="threshold-reason"]').slice(0, 2).map((r) => r.text())).toEqual(['Not enough exercise data', 'Not enough exercise data'])
  })

  it('exports under the session\'s date and name; a failed export logs "Export failed:" and downloads nothing', async () => {
    const error = vi.spyOn(logger, 'error').mockImplementation(() => undefined)
    backend(session(), rampReadings(), { get_session_raw_samples: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
    await wrapper.find('[data-testid="report-export-csv"]').trigger('click')
    await flushPromises()
    expect(vi.mocked(downloadText)).toHaveBeenCalledWith('second\n', '2026-04-15-ramp-test-2-bike.csv', 'text/csv')
    await wrapper.find('[data-testid="report-export-edf"]').trigger('click')
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Export failed:', 'database is locked')
    expect(vi.mocked(downloadBytes)).not.toHaveBeenCalled()
    error.mockRestore()
  })

  it('the EDF export of the demo session carries its six ratings', async () => {
    backend(null, [])
    const { wrapper } = await mountAt(SessionDetail, '/sessions/demo')
    expect(text(wrapper, 'report-title')).toContain('VO₂max ramp — demo')
    await wrapper.find('[data-testid="report-export-edf"]').trigger('click')
    await vi.waitFor(() => expect(vi.mocked(downloadBytes)).toHaveBeenCalled())
    const [bytes, name, type] = vi.mocked(downloadBytes).mock.calls[0]
    expect([name, type]).toEqual(['2026-04-15-vo-max-ramp-demo.edf', 'application/octet-stream'])
    const body = new TextDecoder().decode(bytes)
    expect(body.match(/RPE \d+ \([^)]+\)/g)).toEqual(['RPE 2 (Base)', 'RPE 4 (190W)', 'RPE 6 (250W)', 'RPE 8 (340W)', 'RPE 9 (370W)', 'RPE 10 (400W)'])
  })

  describe('per kilogram: the weight of the session\'s own person, whoever is active', () => {
    const tile = (w: VueWrapper, id: string) => w.find(`[data-testid="result-${id}"] [data-testid="result-value"]`).text()

    it('a stored session divides by its person\'s weight, also after switching persons', async () => {
      const ben = personJson('p2', 'Ben', { weightKg: 90, isActive: true }) as Person
      personsStore.persons = [personJson('p1', 'Ana', { weightKg: 70 }) as Person, ben]
      personsStore.activePerson = ben
      const readings = [0, 3, 6, 9].map((second) => emptyReading(second, { vo2MlMin: 3500, powerWatts: 280 }))
      backend(session(), readings)
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      expect([tile(wrapper, 'vo2max'), tile(wrapper, 'w-kg')]).toEqual(['50.0', '4.0'])
      personsStore.activePerson = personsStore.persons[0]
      await flushPromises()
      expect([tile(wrapper, 'vo2max'), tile(wrapper, 'w-kg')]).toEqual(['50.0', '4.0'])
    })

    it.each([
      ['nobody', null],
      ['a light athlete', personJson('p3', 'Cleo', { weightKg: 60, isActive: true })],
      ['a heavy athlete', personJson('p4', 'Dan', { weightKg: 96, isActive: true })],
    ])('the demo session is its own 75-kg rider\'s with %s active: VO₂max 62.1', async (_who, active) => {
      personsStore.persons = active ? [active as Person] : []
      personsStore.activePerson = active as Person | null
      backend(null, [])
      const { wrapper } = await mountAt(SessionDetail, '/sessions/demo')
      expect(tile(wrapper, 'vo2max')).toBe('62.1')
      expect(tile(wrapper, 'w-kg')).toBe(((Number(tile(wrapper, 'peak-power'))) / 75).toFixed(1))
    })
  })

  describe('the Details tab', () => {
    const values = (w: VueWrapper) => w.findAll('[data-testid="details-value"]').map((d) => d.text())

    it('names the demo devices a session was recorded with, with the "Demo" badge', async () => {
      backend(session({ spiroDeviceName: null, spiroFirmware: null, spiroIsDemo: true, hasHr: false, hrIsDemo: true, hasPower: false, powerIsDemo: true }), rampReadings())
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      await openTab(wrapper, 'metadata')
      expect(text(wrapper, 'details-analyser')).toBe('Demo VO2 Analyzer Demo')
      expect(text(wrapper, 'details-hr')).toBe('Demo HR Monitor Demo')
      expect(text(wrapper, 'details-power')).toBe('Demo Power Meter Demo')
      expect(text(wrapper, 'report-footer')).toBe('Device: Demo VO2 Analyzer · Calibre Bio · Haldane, dry basis')
    })

    it('a session without any analyser says so', async () => {
      backend(session({ spiroDeviceName: null, spiroIsDemo: false }), rampReadings())
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      await openTab(wrapper, 'metadata')
      expect(text(wrapper, 'details-analyser')).toBe('No VO₂ analyzer recorded')
    })

    it('shows the stored start and end in the language\'s date and time, whatever their stored form', async () => {
      backend(session({ startedAt: '2026-12-18 07:10:32', endedAt: '2026-12-18T07:17:59.957758400+00:00' }), rampReadings())
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      await openTab(wrapper, 'metadata')
      // UTC 07:10 is 20:10 in Auckland, where the tests run.
      expect(values(wrapper).slice(4, 6).map((v) => v.replace(/\s/g, ' '))).toEqual(['12/18/2026 08:10:32 PM', '12/18/2026 08:17:59 PM'])
    })
  })

  it('the enlarged panel closes with Esc; the icon buttons of the page are named', async () => {
    backend(session({ protocolConfig: JSON.stringify({ type: 'vo2max_ramp', musicStyle: 'liquid', stages: [{ name: 'A', durationS: 60, targetWatts: 100 }] }) }), rampReadings())
    const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
    const unnamed = () => wrapper.findAll('button').filter((b) => b.text().trim() === '' && !b.attributes('aria-label')).map((b) => b.html())
    expect(unnamed()).toEqual([])
    await openTab(wrapper, 'nine')
    // A click focuses the button it lands on.
    ;(wrapper.find('[data-testid="panel-4"]').element as HTMLElement).focus()
    await wrapper.find('[data-testid="panel-4"]').trigger('click')
    expect(unnamed()).toEqual([])
    expect(wrapper.find('[data-testid="panel-dialog-close"]').attributes('aria-label')).toBe('Close')
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(wrapper.find('[data-testid="panel-dialog"]').exists()).toBe(false)
    expect(document.activeElement).toBe(wrapper.find('[data-testid="panel-4"]').element)
  })

  it('an unknown session shows only the back link; leaving restarts the demo devices it stopped', async () => {
    deviceState.demoHr = true
    const calls = backend(null, [])
    const { wrapper } = await mountAt(SessionDetail, '/sessions/zz')
    expect(wrapper.find('[data-testid="back-to-sessions"]').exists()).toBe(true)
    expect(wrapper.find('[data-testid="report-title"]').exists()).toBe(false)
    wrapper.unmount()
    await flushPromises()
    expect(calls.calls.filter(([n]) => n.endsWith('demo_device'))).toEqual([
      ['stop_demo_device', { deviceType: 'heart_rate' }],
      ['start_demo_device', { deviceType: 'heart_rate' }],
    ])
  })

  describe('replay music', () => {
    const stages = [{ name: 'Warm-up', durationS: 60, targetWatts: 0, instructions: 'Rest.' }, { name: '100W', durationS: 60, targetWatts: 100, instructions: 'Maintain 100W.' }]
    const config = (extra: Record<string, unknown> = {}) => JSON.stringify({ type: 'vo2max_ramp', inputMode: 'power', musicStyle: 'liquid', stages, ...extra })
    const readings = [0, 30, 60, 90].map((second) => emptyReading(second, { vo2MlMin: 1500 }))
    afterEach(() => setMusicEnvironment(browserEnvironment))

    it('the toggle reads "Music off", then "Music on" once muted; leaving the page closes the music', async () => {
      const ctx = new FakeContext()
      setMusicEnvironment(fakeEnvironment(ctx, { now: 0 }).env)
      backend(session({ protocolConfig: config() }), readings)
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      const toggle = () => wrapper.find('[data-testid="replay-music"]')
      expect(toggle().attributes('title')).toBe('Music off')
      await toggle().trigger('click')
      expect(toggle().attributes('title')).toBe('Music on')
      const play = () => wrapper.find('[data-testid="replay-play"]').trigger('click')
      await play()
      await flushPromises()
      // Pause and play again with the clips loaded: the rest loop of the first breath starts at once, muted.
      await play()
      await play()
      expect([ctx.of('rest').length, ctx.gains[0].gain.events.at(-1)?.[1]]).toEqual([1, 0])
      wrapper.unmount()
      expect(ctx.closed).toBe(1)
    })

    it.each([
      ['a free session', null],
      ['the resting-rate protocol', config({ type: 'rmr' })],
      ['an unknown style', config({ musicStyle: 'polka' })],
      ['no stages', config({ stages: [] })],
      ['an unreadable configuration', '{"type":'],
    ])('%s has no music toggle', async (_, protocolConfig) => {
      backend(session({ protocolConfig }), readings)
      const { wrapper } = await mountAt(SessionDetail, '/sessions/s1')
      expect(wrapper.find('[data-testid="replay-play"]').exists()).toBe(true)
      expect(wrapper.find('[data-testid="replay-music"]').exists()).toBe(false)
    })
  })
})
