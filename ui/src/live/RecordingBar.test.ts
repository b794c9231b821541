import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { followStoreFailures, storeFailureState } from './storeFailures'
import { toastState } from '../ground/toast'
import { liveSession, resetLiveSessionState } from './liveSession'
import RecordingBar from './RecordingBar.vue'
import { BRIEF_MOTION_MS } from '../ground/briefMotion'

enableAutoUnmount(afterEach)

let backend: ReturnType<typeof fakeBackend>
let stopFollowing: () => void

beforeEach(() => {
  resetLiveSessionState()
  backend = fakeBackend({})
  stopFollowing = followStoreFailures()
})
afterEach(() => {
  stopFollowing()
  resetLiveSessionState()
  storeFailureState.latest = null
  toastState.toasts.splice(0)
  i18n.global.locale.value = 'en'
  document.body.innerHTML = ''
})

const shown = () => document.querySelector('[data-testid="store-failure"]')?.textContent?.trim() ?? null

async function recording(sessionId: string) {
  liveSession.sessionPhase = 'recording'
  liveSession.currentSessionId = sessionId
  await mountAt(RecordingBar, '/')
}

async function emit(event: string, payload: unknown) {
  backend.emit(event, payload)
  await flushPromises()
}

describe('the recording bar while storing fails', () => {
  it('shows the failure for as long as it lasts, the newest error first, and clears when storing works again', async () => {
    await recording('s-1')
    expect(shown()).toBeNull()

    await emit('recording-store-failed', { sessionId: 's-1', error: 'database or disk is full' })
    expect(shown()).toBe('The recording is not being saved: database or disk is full')
    await emit('recording-store-failed', { sessionId: 's-1', error: 'disk I/O error' })
    expect(shown()).toBe('The recording is not being saved: disk I/O error')
    expect(document.querySelector('[data-testid="store-failure"]')!.getAttribute('role')).toBe('alert')

    await emit('recording-store-recovered', { sessionId: 's-1' })
    expect(shown()).toBeNull()

    // A new outage of the same recording shows again.
    await emit('recording-store-failed', { sessionId: 's-1', error: 'database or disk is full' })
    expect(shown()).toBe('The recording is not being saved: database or disk is full')
  })

  it('does not show an earlier recording\'s failure, nor one in the preview', async () => {
    storeFailureState.latest = { sessionId: 's-0', error: 'database or disk is full' }
    await recording('s-1')
    expect(shown()).toBeNull()

    liveSession.sessionPhase = 'preview'
    await emit('recording-store-failed', { sessionId: 's-1', error: 'disk I/O error' })
    expect(shown()).toBeNull()
  })

  it('speaks the interface language', async () => {
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    await recording('s-1')
    await emit('recording-store-failed', { sessionId: 's-1', error: 'database or disk is full' })
    expect(shown()).toBe('Die Aufnahme wird nicht gespeichert: database or disk is full')
  })
})

describe('the recording bar for keyboard and screen-reader users', () => {
  it('names every button, the icon-only ones included', async () => {
    await recording('s-1')
    const unnamed = [...document.querySelectorAll('button')].filter(
      (b) => !b.textContent?.trim() && !b.getAttribute('aria-label'),
    )
    expect(unnamed.map((b) => b.outerHTML)).toEqual([])
    expect(document.querySelector('[data-testid="fullscreen"]')!.getAttribute('aria-label')).toBe('Fullscreen mode')
  })
})

describe('the recording dot', () => {
  it('pulses when the recording starts, then stays lit', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    try {
      liveSession.sessionPhase = 'preview'
      await mountAt(RecordingBar, '/')
      expect(document.querySelector('[data-testid="recording-dot"]')).toBeNull()
      liveSession.sessionPhase = 'recording'
      await flushPromises()
      const pulses = () => [...document.querySelector('[data-testid="recording-dot"]')!.classList].some((c) => c.includes('animate-'))
      expect(pulses()).toBe(true)
      await vi.advanceTimersByTimeAsync(BRIEF_MOTION_MS)
      expect(pulses()).toBe(false)
      await vi.advanceTimersByTimeAsync(60_000)
      expect(pulses()).toBe(false)
      expect(document.querySelector('[data-testid="bar-phase"]')?.textContent).toBe('Recording')
    } finally {
      vi.useRealTimers()
    }
  })
})
