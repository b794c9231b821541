import { createRouter, createWebHistory, type RouterHistory } from 'vue-router'
import { listPersons } from '../persons/personsStore'
import { routes } from './routes'
import { createSetupRedirect } from './setupRedirect'

export function createAppRouter(history: RouterHistory = createWebHistory()) {
  const router = createRouter({ history, routes })
  router.beforeEach(createSetupRedirect(listPersons))
  return router
}
