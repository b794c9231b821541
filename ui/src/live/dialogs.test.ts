import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { toastState } from '../ground/toast'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { liveSession, requestRpe, resetLiveSessionState } from './liveSession'
import { closeSessionSaved, sessionSavedState } from './sessionControl'
import { rpeColour, rpeTooltipKey } from './rpe'
import RpePrompt from './RpePrompt.vue'
import SessionSavedDialog from './SessionSavedDialog.vue'
import WarmupDialog from './WarmupDialog.vue'

enableAutoUnmount(afterEach)

beforeEach(() => {
  toastState.toasts = []
  resetLiveSessionState()
  closeSessionSaved()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const q = <T extends HTMLElement = HTMLElement>(s: string) => document.querySelector<T>(s)

function openSaved() {
  Object.assign(sessionSavedState, { sessionId: 's1', defaultName: 'Cycling — 07:05', durationSeconds: 425, breathCount: 1, show: true })
}

describe('saved dialog', () => {
  it('saves a changed name and notes, trimmed; a failure is logged and the dialog still closes with the toast', async () => {
    const fake = fakeBackend({ update_session_name: () => null, update_session_description: () => { throw 'disk full' } })
    await mountAt(SessionSavedDialog, '/')
    openSaved()
    await flushPromises()
    expect(q('[data-testid="saved-summary"]')?.textContent).toBe('7 min, 1 breath')
    const name = q<HTMLInputElement>('[data-testid="saved-name"]')!
    name.value = '  Morning ramp '
    name.dispatchEvent(new Event('input'))
    const notes = q<HTMLTextAreaElement>('[data-testid="saved-notes"]')!
    notes.value = 'ok'
    notes.dispatchEvent(new Event('input'))
    q('[data-testid="saved-save"]')!.click()
    await flushPromises()
    expect(fake.calls).toEqual([
      ['update_session_name', { sessionId: 's1', name: 'Morning ramp' }],
      ['update_session_description', { sessionId: 's1', description: 'ok' }],
    ])
    expect(console.error).toHaveBeenCalledWith('Failed to update session:', 'disk full')
    expect(toastState.toasts.map((t) => [t.message, t.type])).toEqual([['Session saved', 'success']])
    expect(sessionSavedState).toMatchObject({ show: false, sessionId: null })
  })

  it('sends nothing for the proposed name and empty notes, and Skip closes without calls', async () => {
    const fake = fakeBackend({})
    await mountAt(SessionSavedDialog, '/')
    openSaved()
    await flushPromises()
    q('[data-testid="saved-save"]')!.click()
    await flushPromises()
    openSaved()
    await flushPromises()
    q('[data-testid="saved-skip"]')!.click()
    await flushPromises()
    expect(fake.calls).toEqual([])
    expect(toastState.toasts).toHaveLength(1)
    expect(q('[data-testid="session-saved"]')).toBeNull()
  })
})

describe('warm-up dialog', () => {
  afterEach(() => {
    i18n.global.locale.value = 'en'
  })

  it.each([
    ['en', false, false, '16.8% (< 18%)', '3.90% (> 1.5%)'],
    ['de', false, false, '16,8% (< 18%)', '3,90% (> 1,5%)'],
    ['de', true, true, '19,2% (> 18%)', '1,20% (< 1,5%)'],
  ])('writes the gas readings and their limits in the number format of %s', async (locale, o2Out, co2Out, o2Text, co2Text) => {
    await loadLocaleMessages(locale as 'en' | 'de')
    i18n.global.locale.value = locale as 'en' | 'de'
    Object.assign(liveSession, { currentOxygenPct: o2Out ? 19.2 : 16.8, currentCo2Pct: co2Out ? 1.2 : 3.9 })
    const readiness = { ready: false, rangeIssue: o2Out || co2Out, warmupIssue: true, o2OutOfRange: o2Out, co2OutOfRange: co2Out }
    const wrapper = mount(WarmupDialog, { props: { readiness }, global: { plugins: [i18n] } })
    const status = wrapper.find('[data-testid="warmup-status"]').text()
    expect(status).toContain(o2Text)
    expect(status).toContain(co2Text)
  })
})

describe('perceived-exertion prompt', () => {
  it('rates the cue, and a cue left alone goes away after 15 s', async () => {
    vi.useFakeTimers()
    fakeBackend({})
    liveSession.sessionPhase = 'recording'
    liveSession.elapsedSeconds = 30
    requestRpe()
    await mountAt(RpePrompt, '/')
    expect(q('[data-rpe="9"]')?.title).toBe('Very Hard')
    q('[data-rpe="4"]')!.click()
    expect(liveSession.rpeEntries).toEqual([{ second: 30, value: 4 }])
    requestRpe()
    await flushPromises()
    await vi.advanceTimersByTimeAsync(14_999)
    expect(liveSession.rpeCue).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(liveSession.rpeCue).toBeNull()
  })

  it.each([
    [1, 'rpe.very_light', 'var(--color-green)'],
    [3, 'rpe.light', '#a3e07a'],
    [6, 'rpe.moderate', 'var(--color-yellow)'],
    [8, 'rpe.hard', 'var(--color-orange)'],
    [9, 'rpe.very_hard', 'var(--color-red)'],
    [10, 'rpe.max', 'var(--color-red)'],
  ])('button %i', (value, key, colour) => {
    expect(rpeTooltipKey(value)).toBe(key)
    expect(rpeColour(value)).toBe(colour)
  })
})
