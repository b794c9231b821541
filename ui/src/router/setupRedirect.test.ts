import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { routes } from './routes'
import { createSetupRedirect } from './setupRedirect'

function routerWith(listPersons: () => Promise<unknown[]>) {
  const router = createRouter({ history: createMemoryHistory(), routes })
  router.beforeEach(createSetupRedirect(listPersons))
  return router
}

afterEach(() => vi.restoreAllMocks())

describe('setup redirect', () => {
  it.each(['/', '/sessions', '/sessions/abc', '/settings', '/no/such/page'])(
    'without persons the first navigation to %s lands on /setup',
    async (path) => {
      const router = routerWith(async () => [])
      await router.push(path)
      expect(router.currentRoute.value.fullPath).toBe('/setup')
    },
  )

  it('checks once per run: later navigations go where they were sent', async () => {
    const listPersons = vi.fn(async () => [])
    const router = routerWith(listPersons)
    await router.push('/')
    await router.push('/sessions')
    expect(router.currentRoute.value.fullPath).toBe('/sessions')
    expect(listPersons).toHaveBeenCalledTimes(1)
  })

  it('with a person the dashboard opens', async () => {
    const router = routerWith(async () => [{ id: 'p1', name: 'Ana' }])
    await router.push('/')
    expect(router.currentRoute.value.name).toBe('dashboard')
  })

  it('navigating to setup itself is never redirected and leaves the check for later', async () => {
    const listPersons = vi.fn(async () => [{ id: 'p1' }])
    const router = routerWith(listPersons)
    await router.push('/setup')
    expect(listPersons).not.toHaveBeenCalled()
    await router.push('/protocols')
    expect(listPersons).toHaveBeenCalledTimes(1)
    expect(router.currentRoute.value.name).toBe('protocols')
  })

  it('a failed listing is logged and navigation proceeds', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const router = routerWith(() => Promise.reject('Command list_persons is not available yet'))
    await router.push('/sessions')
    expect(router.currentRoute.value.fullPath).toBe('/sessions')
    expect(warn).toHaveBeenCalledWith('Could not check persons, proceeding to dashboard:', 'Command list_persons is not available yet')
  })
})

describe('routes', () => {
  it.each([
    ['/', 'dashboard'],
    ['/sessions', 'sessions'],
    ['/sessions/4d1c', 'session-detail'],
    ['/calibration', 'calibration'],
    ['/protocols', 'protocols'],
    ['/settings', 'settings'],
    ['/persons', 'persons'],
    ['/persons/new', 'person-edit'],
    ['/setup', 'setup'],
    ['/about', 'about'],
    ['/sessions/a/b', 'not-found'],
    ['/index.html', 'not-found'],
  ])('%s is the %s screen', (path, name) => {
    const router = createRouter({ history: createMemoryHistory(), routes })
    expect(router.resolve(path).name).toBe(name)
  })

  it('the first-run setup is part of the main script; every other screen loads on first use', () => {
    for (const route of routes) {
      expect(typeof route.component, String(route.name)).toBe(route.name === 'setup' ? 'object' : 'function')
    }
  })
})
