import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, type VueWrapper } from '@vue/test-utils'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { formatDateTime } from '../ground/format'
import { toastState } from '../ground/toast'
import { personsStore, type Person } from '../persons/personsStore'
import { fakeBackend, mountAt, personJson } from '../testing/fakeBackend'
import Sessions from './Sessions.vue'
import type { Session } from '../backend/sessionRecords'

enableAutoUnmount(afterEach)

vi.mock('../ground/download', () => ({ downloadText: vi.fn() }))
const { downloadText } = await import('../ground/download')

function session(id: string, extra: Partial<Session> = {}): Session {
  return {
    id, personId: 'p1', deviceId: null, name: `Session ${id}`, activityType: 'cycling', protocol: null, protocolConfig: null,
    description: null, startedAt: '2026-12-17 07:52:11', endedAt: null, durationSeconds: 3725, totalBreaths: 812,
    status: 'completed', hasPower: true, hasHr: true, rpeData: null, createdAt: '2026-12-17 07:52:11',
    spiroDeviceName: null, spiroDeviceType: null, spiroFirmware: null, spiroSerial: null, spiroBatteryPct: null,
    spiroIsDemo: false, hrDeviceName: null, hrIsDemo: false, powerDeviceName: null, powerIsDemo: false,
    metabolicModel: null, venturiSize: null, maskSize: null, ...extra,
  }
}

const rows = (w: VueWrapper) => w.findAll('[data-testid="session-row"]')
const cell = (row: ReturnType<typeof rows>[number], id: string) => row.find(`[data-testid="session-${id}"]`)

async function openMenu(wrapper: VueWrapper, id: string) {
  await wrapper.find(`[data-session-id="${id}"] [data-testid="session-menu"]`).trigger('click')
}

beforeEach(() => {
  Object.assign(deviceState, createDeviceState())
  deviceState.demoModeEnabled = false
  personsStore.persons = []
  personsStore.activePerson = null
  toastState.toasts = []
  vi.mocked(downloadText).mockReset()
})
afterEach(() => {
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('the session list', () => {
  it('with demo mode off and no sessions: "No sessions yet"', async () => {
    const backend = fakeBackend({ list_sessions: () => '[]' })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    expect(wrapper.find('[data-testid="sessions-empty"]').text()).toBe('No sessions yetRecorded sessions will appear here')
    expect(backend.calls).toEqual([['list_sessions', { personId: null }]])
  })

  it('with demo mode on and no sessions: only the demo row, with its breath count', async () => {
    deviceState.demoModeEnabled = true
    fakeBackend({ list_sessions: () => '[]' })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    const [demo] = rows(wrapper)
    expect(rows(wrapper)).toHaveLength(1)
    expect(cell(demo, 'name').text()).toBe('VO2max Ramp — Demo Session')
    expect(cell(demo, 'demo').text()).toBe('Demo')
    expect(cell(demo, 'breaths').text()).toBe('516')
    expect(cell(demo, 'duration').text()).toBe('20:35')
    expect(cell(demo, 'protocol').text()).toBe('VO₂max')
  })

  it('lists the active person\'s sessions under the demo row, each column as the list shows it', async () => {
    deviceState.demoModeEnabled = true
    personsStore.activePerson = personJson('p1', 'Ana', { isActive: true }) as Person
    const backend = fakeBackend({
      list_sessions: () => JSON.stringify([
        session('s1', { name: '<img src=x onerror=alert(1)>', protocol: 'fatmax_gxt' }),
        session('s2', { durationSeconds: 0, protocol: 'my_own', status: 'active', activityType: 'swimming', hrIsDemo: true }),
      ]),
    })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    expect(backend.calls).toEqual([['list_sessions', { personId: 'p1' }]])
    const [, s1, s2] = rows(wrapper)
    expect(cell(s1, 'name').text()).toBe('<img src=x onerror=alert(1)>')
    expect(document.querySelector('img')).toBeNull()
    expect(cell(s1, 'demo').exists()).toBe(false)
    expect(cell(s1, 'duration').text()).toBe('62:05')
    expect(cell(s1, 'protocol').text()).toBe('FatMax')
    expect(cell(s1, 'status').text()).toBe('completed')
    // The stored start is UTC: 07:52 UTC is 20:52 in Auckland, where the tests run.
    expect(cell(s1, 'start').text()).toBe(formatDateTime(new Date(Date.UTC(2026, 11, 17, 7, 52, 11))))
    expect(cell(s1, 'start').text()).toContain('08:52 PM')
    expect(cell(s2, 'duration').text()).toBe('--')
    expect(cell(s2, 'protocol').text()).toBe('my_own')
    expect(cell(s2, 'status').text()).toBe('active')
    expect(cell(s2, 'status').classes()).toContain('bg-warning')
    expect(cell(s2, 'demo').text()).toBe('Demo')
    expect(s2.text()).toContain('General')
  })

  it('a row opens its report, the demo row the demo report; the menu button does not', async () => {
    deviceState.demoModeEnabled = true
    fakeBackend({ list_sessions: () => JSON.stringify([session('s1')]) })
    const { wrapper, router } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    expect(router.currentRoute.value.path).toBe('/sessions')
    // The route waits for the report's code, loaded on first use.
    await rows(wrapper)[1].trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/sessions/s1'), { timeout: 15000 })
    await rows(wrapper)[0].trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/sessions/demo'), { timeout: 15000 })
  })

  it('Esc closes the open menu and gives the focus back to its button, which is named', async () => {
    fakeBackend({ list_sessions: () => JSON.stringify([session('s1')]) })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    const button = wrapper.find('[data-session-id="s1"] [data-testid="session-menu"]')
    expect(button.attributes('aria-label')).toBe('Session actions')
    await openMenu(wrapper, 's1')
    expect(button.attributes('aria-expanded')).toBe('true')
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(wrapper.find('[data-testid="session-menu-items"]').exists()).toBe(false)
    expect(document.activeElement).toBe(button.element)
  })

  it('opening one row\'s menu closes the other\'s', async () => {
    fakeBackend({ list_sessions: () => JSON.stringify([session('s1'), session('s2')]) })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await openMenu(wrapper, 's2')
    expect(wrapper.findAll('[data-testid="session-menu-items"]')).toHaveLength(1)
    expect(wrapper.find('[data-session-id="s2"] [data-testid="session-menu-items"]').exists()).toBe(true)
  })

  it('a list that cannot be read is logged and the page stops loading', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    fakeBackend({ list_sessions: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    expect(error).toHaveBeenCalledWith('Failed to load sessions:', 'database is locked')
    expect(wrapper.find('[data-testid="sessions-loading"]').exists()).toBe(false)
  })

  it('follows the person chosen in the header', async () => {
    personsStore.activePerson = personJson('p1', 'Ana') as Person
    const backend = fakeBackend({ list_sessions: ({ personId }) => JSON.stringify(personId === 'p2' ? [session('b')] : []) })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    personsStore.activePerson = personJson('p2', 'Bo') as Person
    await flushPromises()
    expect(backend.calls.map(([, a]) => a.personId)).toEqual(['p1', 'p2'])
    expect(rows(wrapper).map((r) => r.attributes('data-session-id'))).toEqual(['b'])
  })
})

describe('exports from the list', () => {
  it.each(['json', 'csv'] as const)('%s: the back end saves the file itself; the name it wrote is shown for 4 s', async (kind) => {
    const backend = fakeBackend({
      list_sessions: () => JSON.stringify([session('s1')]),
      save_session_export: () => `ventalora-session-s1 (1).${kind}`,
    })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    vi.useFakeTimers()
    await openMenu(wrapper, 's1')
    await wrapper.find(`[data-testid="session-export-${kind}"]`).trigger('click')
    await flushPromises()
    expect(backend.calls[1]).toEqual(['save_session_export', { sessionId: 's1', format: kind }])
    expect(backend.names()).toEqual(['list_sessions', 'save_session_export'])
    // Nothing of the document passes through the page.
    expect(downloadText).not.toHaveBeenCalled()
    expect(wrapper.find('[data-testid="session-menu-items"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="export-saved"]').text()).toBe(`Export saved ventalora-session-s1 (1).${kind}`.replace(' v', 'v'))
    vi.advanceTimersByTime(3999)
    await flushPromises()
    expect(wrapper.find('[data-testid="export-saved"]').exists()).toBe(true)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(wrapper.find('[data-testid="export-saved"]').exists()).toBe(false)
  })

  it('while an export runs both export entries of the row are off', async () => {
    let finish: (name: string) => void = () => {}
    fakeBackend({
      list_sessions: () => JSON.stringify([session('s1')]),
      save_session_export: () => new Promise<string>((resolve) => (finish = resolve)),
    })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await wrapper.find('[data-testid="session-export-csv"]').trigger('click')
    await flushPromises()
    await openMenu(wrapper, 's1')
    expect(wrapper.find('[data-testid="session-export-json"]').attributes('disabled')).toBeDefined()
    expect(wrapper.find('[data-testid="session-export-csv"]').attributes('disabled')).toBeDefined()
    finish('ventalora-session-s1.csv')
    await flushPromises()
    expect(wrapper.find('[data-testid="session-export-csv"]').attributes('disabled')).toBeUndefined()
    expect(wrapper.find('[data-testid="export-saved-file"]').text()).toBe('ventalora-session-s1.csv')
  })

  it('the demo session is exported by the interface itself: JSON of the row and its breaths, CSV of the breaths', async () => {
    deviceState.demoModeEnabled = true
    const backend = fakeBackend({ list_sessions: () => '[]' })
    vi.mocked(downloadText).mockImplementation(async (_text, name) => name)
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, '-1')
    await wrapper.find('[data-testid="session-export-csv"]').trigger('click')
    await flushPromises()
    await openMenu(wrapper, '-1')
    await wrapper.find('[data-testid="session-export-json"]').trigger('click')
    await flushPromises()
    expect(backend.names()).toEqual(['list_sessions'])
    const [[csv, csvName, csvType], [json, jsonName, jsonType]] = vi.mocked(downloadText).mock.calls
    expect([csvName, csvType, jsonName, jsonType]).toEqual(['ventalora-session--1.csv', 'text/csv', 'ventalora-session--1.json', 'application/json'])
    expect(csv.split('\n')[0]).toMatch(/^second,vo2MlMin,vco2MlMin,rer,/)
    expect(csv.split('\n')).toHaveLength(517)
    const doc = JSON.parse(json)
    expect(Object.keys(doc)).toEqual(['session', 'readings'])
    expect(doc.session).toMatchObject({ id: '-1', name: 'VO2max Ramp — Demo Session', totalBreaths: 516 })
    expect(doc.readings).toHaveLength(516)
    expect(wrapper.find('[data-testid="export-saved-file"]').text()).toBe('ventalora-session--1.json')
  })

  it('two rows exporting at once: each export\'s end clears only its own row', async () => {
    const finish: Record<string, (name: string) => void> = {}
    fakeBackend({
      list_sessions: () => JSON.stringify([session('s1'), session('s2')]),
      save_session_export: ({ sessionId }) => new Promise<string>((resolve) => (finish[sessionId as string] = resolve)),
    })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    for (const id of ['s1', 's2']) {
      await openMenu(wrapper, id)
      await wrapper.find(`[data-session-id="${id}"] [data-testid="session-export-json"]`).trigger('click')
      await flushPromises()
    }
    const busy = async (id: string) => {
      await openMenu(wrapper, id)
      const disabled = wrapper.find(`[data-session-id="${id}"] [data-testid="session-export-csv"]`).attributes('disabled') !== undefined
      await openMenu(wrapper, id)
      return disabled
    }
    expect([await busy('s1'), await busy('s2')]).toEqual([true, true])
    finish.s1('ventalora-session-s1.json')
    await flushPromises()
    expect([await busy('s1'), await busy('s2')]).toEqual([false, true])
    finish.s2('ventalora-session-s2.json')
    await flushPromises()
    expect([await busy('s1'), await busy('s2')]).toEqual([false, false])
    expect(wrapper.find('[data-testid="export-saved-file"]').text()).toBe('ventalora-session-s2.json')
  })

  it('a failed export is logged, its text shown, and no notice of a saved file', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    fakeBackend({ list_sessions: () => JSON.stringify([session('s1')]), save_session_export: () => { throw 'Session not found' } })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await wrapper.find('[data-testid="session-export-json"]').trigger('click')
    await flushPromises()
    expect(downloadText).not.toHaveBeenCalled()
    expect(error).toHaveBeenCalledWith('Failed to export session:', 'Session not found')
    expect(toastState.toasts.map((t) => [t.type, t.message])).toEqual([['error', 'Session not found']])
    expect(wrapper.find('[data-testid="export-saved"]').exists()).toBe(false)
    await openMenu(wrapper, 's1')
    expect(wrapper.find('[data-testid="session-export-json"]').attributes('disabled')).toBeUndefined()
  })
})

describe('deleting from the list', () => {
  it('asks, then deletes and removes the row without reloading', async () => {
    const backend = fakeBackend({ list_sessions: () => JSON.stringify([session('s1'), session('s2')]), delete_session: () => null })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await wrapper.find('[data-testid="session-delete"]').trigger('click')
    expect(wrapper.find('[data-testid="confirm-message"]').text()).toBe('Delete this session? This cannot be undone.')
    await wrapper.find('[data-testid="confirm-ok"]').trigger('click')
    await flushPromises()
    expect(backend.calls).toEqual([['list_sessions', { personId: null }], ['delete_session', { sessionId: 's1' }]])
    expect(rows(wrapper).map((r) => r.attributes('data-session-id'))).toEqual(['s2'])
  })

  it('cancelled, nothing is deleted', async () => {
    const backend = fakeBackend({ list_sessions: () => JSON.stringify([session('s1')]), delete_session: () => null })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await wrapper.find('[data-testid="session-delete"]').trigger('click')
    await wrapper.find('[data-testid="confirm-cancel"]').trigger('click')
    await flushPromises()
    expect(backend.names()).toEqual(['list_sessions'])
    expect(rows(wrapper)).toHaveLength(1)
  })

  it('a refused delete is logged, its text shown, and the row stays', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    fakeBackend({ list_sessions: () => JSON.stringify([session('s1')]), delete_session: () => { throw 'database is locked' } })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, 's1')
    await wrapper.find('[data-testid="session-delete"]').trigger('click')
    await wrapper.find('[data-testid="confirm-ok"]').trigger('click')
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Failed to delete session:', 'database is locked')
    expect(toastState.toasts.map((t) => t.message)).toEqual(['database is locked'])
    expect(rows(wrapper)).toHaveLength(1)
  })

  it('the demo row goes from the list without a command, until the page is opened again', async () => {
    deviceState.demoModeEnabled = true
    const backend = fakeBackend({ list_sessions: () => '[]' })
    const { wrapper } = await mountAt(Sessions, '/sessions')
    await openMenu(wrapper, '-1')
    await wrapper.find('[data-testid="session-delete"]').trigger('click')
    await wrapper.find('[data-testid="confirm-ok"]').trigger('click')
    await flushPromises()
    expect(backend.names()).toEqual(['list_sessions'])
    expect(wrapper.find('[data-testid="sessions-empty"]').exists()).toBe(true)
    wrapper.unmount()
    const again = await mountAt(Sessions, '/sessions')
    expect(rows(again.wrapper)).toHaveLength(1)
    again.wrapper.unmount()
  })
})
