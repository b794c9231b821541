import type { RouteRecordRaw } from 'vue-router'
import Setup from '../setup/Setup.vue'

// The first-run setup comes with the interface; every other screen is loaded
// the first time it is opened. The dashboard, the screen of every later
// start, is asked for as soon as the interface starts (see main.ts), so it
// loads while the first route is resolved.
/** The dashboard's screen; the module is fetched once. */
export const loadDashboard = () => import('../dashboard/Dashboard.vue')

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'dashboard', component: loadDashboard },
  { path: '/sessions', name: 'sessions', component: () => import('../sessions/Sessions.vue') },
  { path: '/sessions/:id', name: 'session-detail', component: () => import('../report/SessionDetail.vue') },
  { path: '/calibration', name: 'calibration', component: () => import('../calibration/Calibration.vue') },
  { path: '/protocols', name: 'protocols', component: () => import('../protocols/Protocols.vue') },
  { path: '/settings', name: 'settings', component: () => import('../settings/Settings.vue') },
  { path: '/persons', name: 'persons', component: () => import('../persons/Persons.vue') },
  { path: '/persons/:id', name: 'person-edit', component: () => import('../persons/PersonEdit.vue') },
  { path: '/setup', name: 'setup', component: Setup },
  { path: '/about', name: 'about', component: () => import('../about/About.vue') },
  // Any other address still shows the shell, with a way back.
  { path: '/:pathMatch(.*)*', name: 'not-found', component: () => import('../shell/NotFound.vue') },
]
