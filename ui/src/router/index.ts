import { createRouter, createWebHashHistory, createWebHistory, type RouterHistory } from 'vue-router'
import { listPersonsAtStart } from '../persons/personsStore'
import { routes } from './routes'
import { createSetupRedirect } from './setupRedirect'

/** Whether the page may change its path through the history API. An engine
 *  can refuse path changes on a custom scheme with a SecurityError while it
 *  allows changes of the fragment; the program's window allows both. */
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

/** History mode where the engine allows it; otherwise the route lives in the
 *  fragment (ventalora://app/#/sessions), which needs no path change. */
export function createAppHistory(): RouterHistory {
  return canChangePath() ? createWebHistory() : createWebHashHistory()
}

export function createAppRouter(history: RouterHistory = createAppHistory()) {
  const router = createRouter({ history, routes })
  router.beforeEach(createSetupRedirect(listPersonsAtStart))
  return router
}
