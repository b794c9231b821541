import { afterEach, describe, expect, it } from 'vitest'
import { fakeBackend } from '../testing/fakeBackend'
import { i18n, loadLocaleMessages } from '../ground/locale'
import { followStoreFailures, storeFailureState, storeFailureText } from './storeFailures'
import { toastState } from '../ground/toast'

describe('store failures of a recording', () => {
  afterEach(() => {
    toastState.toasts.splice(0)
    storeFailureState.latest = null
    i18n.global.locale.value = 'en'
  })

  it('toasts each failure the back end tells and keeps the latest until that recording stores again', () => {
    const backend = fakeBackend({})
    const stop = followStoreFailures()
    backend.emit('recording-store-failed', { sessionId: 's-1', error: 'database or disk is full' })
    backend.emit('recording-store-failed', { sessionId: 's-1', error: 'disk I/O error' })
    expect(toastState.toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', 'The recording is not being saved: database or disk is full'],
      ['error', 'The recording is not being saved: disk I/O error'],
    ])
    expect(storeFailureState.latest).toEqual({ sessionId: 's-1', error: 'disk I/O error' })

    backend.emit('recording-store-recovered', { sessionId: 's-0' }) // an earlier recording's
    expect(storeFailureState.latest).not.toBeNull()
    backend.emit('recording-store-recovered', { sessionId: 's-1' })
    expect(storeFailureState.latest).toBeNull()

    stop()
    backend.emit('recording-store-failed', { sessionId: 's-1', error: 'disk I/O error' })
    expect(toastState.toasts).toHaveLength(2)
    expect(storeFailureState.latest).toBeNull()
  })

  it('speaks the interface language', async () => {
    const failure = { sessionId: 's', error: 'database disk image is malformed' }
    expect(storeFailureText(failure)).toBe('The recording is not being saved: database disk image is malformed')
    await loadLocaleMessages('de')
    i18n.global.locale.value = 'de'
    expect(storeFailureText(failure)).toBe('Die Aufnahme wird nicht gespeichert: database disk image is malformed')
  })
})
