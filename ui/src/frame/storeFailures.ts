// What a recording could not store (a full disk, a damaged database). The
// back end tells each distinct error of a recording once; the frame shows it
// as an error toast and keeps the latest for the recording screen. Its texts
// live here rather than in the message tables.
import { reactive } from 'vue'
import type { Locale } from '../../i18n'
import { listenEvent } from './backend'
import type { RecordingStoreFailed } from './commands'
import { currentLocale } from './locale'
import { showToast } from './toast'

const TEXTS: Record<Locale, (error: string) => string> = {
  en: (error) => `The recording is not being saved: ${error}`,
  de: (error) => `Die Aufnahme wird nicht gespeichert: ${error}`,
}

export const storeFailureState = reactive({ latest: null as RecordingStoreFailed | null })

/** The text shown for a failure, in the interface's language. */
export function storeFailureText(failure: RecordingStoreFailed, locale: Locale = currentLocale()): string {
  return TEXTS[locale](failure.error)
}

/** Follows the back end's store failures; returns the unsubscribe. */
export function followStoreFailures(): () => void {
  return listenEvent('recording-store-failed', (failure) => {
    storeFailureState.latest = failure
    showToast(storeFailureText(failure), 'error')
  })
}
