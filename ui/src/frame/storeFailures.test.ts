import { afterEach, describe, expect, it } from 'vitest'
import { fakeBackend } from '../testing/fakeBackend'
import { followStoreFailures, storeFailureState, storeFailureText } from './storeFailures'
import { toastState } from './toast'

describe('store failures of a recording', () => {
  afterEach(() => {
    toastState.toasts.splice(0)
    storeFailureState.latest = null
  })

  it('shows each failure the back end tells as an error toast and keeps the latest', () => {
    const backend = fakeBackend({})
    const stop = followStoreFailures()
    backend.emit('recording-store-failed', { sessionId: 's-1', error: 'database or disk is full' })
    expect(toastState.toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', 'The recording is not being saved: database or disk is full'],
    ])
    expect(storeFailureState.latest).toEqual({ sessionId: 's-1', error: 'database or disk is full' })
    stop()
    backend.emit('recording-store-failed', { sessionId: 's-1', error: 'disk I/O error' })
    expect(toastState.toasts).toHaveLength(1)
  })

  it('speaks the interface language', () => {
    const failure = { sessionId: 's', error: 'database disk image is malformed' }
    expect(storeFailureText(failure, 'de')).toBe('Die Aufnahme wird nicht gespeichert: database disk image is malformed')
    expect(storeFailureText(failure, 'en')).toBe('The recording is not being saved: database disk image is malformed')
  })
})
