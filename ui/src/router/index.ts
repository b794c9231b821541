import { createRouter, createWebHashHistory, createWebHistory, type RouterHistory } from 'vue-router'
import { listPersons } from '../persons/personsStore'
import { routes } from './routes'
import { createSetupRedirect } from './setupRedirect'

/** Whether the page may change its path through the history API. The
 *  program's window (Qt WebEngine 6.4) refuses path changes on its own scheme
 *  with a SecurityError, while it allows changes of the fragment. */
export function canChangePath(): boolean {
  const here = window.location.href
  try {
    window.history.replaceState(window.history.state, '', '/__history-probe__')
  } catch {
    return false
  }
  window.history.replaceState(window.history.state, '', here)
  return true
}

/** The program's own scheme: its window never allows a path change. */
export const APP_PROTOCOL = 'ventalora:'

/** History mode where the engine allows it; otherwise the route lives in the
 *  fragment (ventalora://app/#/sessions), which needs no path change. On the
 *  program's own scheme the answer is known, and the probe, whose refusal
 *  costs the engine several milliseconds of the start, is left out. */
export function createAppHistory(protocol: string = window.location.protocol): RouterHistory {
  if (protocol === APP_PROTOCOL) return createWebHashHistory()
  return canChangePath() ? createWebHistory() : createWebHashHistory()
}

export function createAppRouter(history: RouterHistory = createAppHistory()) {
  const router = createRouter({ history, routes })
  router.beforeEach(createSetupRedirect(listPersons))
  return router
}
