// What the saved dialog shows after a recording has stopped. The shell keeps
// the dialog mounted, so it opens on whatever screen the user is on, once
// per stopped session.
import { reactive } from 'vue'

export const sessionSavedState = reactive({
  show: false,
  sessionId: null as string | null,
  defaultName: '',
  durationSeconds: 0,
  breathCount: 0,
})

export function closeSessionSaved(): void {
  sessionSavedState.show = false
  sessionSavedState.sessionId = null
}
