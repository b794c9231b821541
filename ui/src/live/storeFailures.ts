// What a recording could not store (a full disk, a damaged database). The
// back end tells each distinct error of an outage once, and tells again when
// storing works; the shell shows each error as an error toast and keeps the
// failure that lasts, which the recording bar shows until it is over.
import { reactive } from 'vue'
import { listenEvent } from '../backend/door'
import type { RecordingStoreFailed } from '../backend/liveRecords'
import { i18n } from '../ground/locale'
import { showToast } from '../ground/toast'

/** `latest`: the newest failure of a recording whose storing has not
 *  recovered since; null once it has. */
export const storeFailureState = reactive({ latest: null as RecordingStoreFailed | null })

/** The text shown for a failure, in the interface's language. */
export function storeFailureText(failure: RecordingStoreFailed): string {
  return i18n.global.t('recording.not_being_saved', { error: failure.error })
}

/** Follows the back end's store failures and recoveries; returns the unsubscribe. */
export function followStoreFailures(): () => void {
  const stopFailures = listenEvent('recording-store-failed', (failure) => {
    storeFailureState.latest = failure
    showToast(storeFailureText(failure), 'error')
  })
  const stopRecoveries = listenEvent('recording-store-recovered', ({ sessionId }) => {
    if (storeFailureState.latest?.sessionId === sessionId) storeFailureState.latest = null
  })
  return () => {
    stopFailures()
    stopRecoveries()
  }
}
