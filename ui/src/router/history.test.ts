import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VentaloraBridge } from '../backend/bridge'
import { canChangePath, createAppRouter } from './index'

beforeEach(() => {
  window.ventalora = { invoke: async () => '[{"id":"p"}]', listen: () => () => {} } as unknown as VentaloraBridge
})

afterEach(() => {
  vi.restoreAllMocks()
  window.history.replaceState(null, '', '/')
})

// The engine of the program's window refuses a path change but allows a new fragment.
function refusePathChanges() {
  const original = window.history.replaceState.bind(window.history)
  const guard = (state: unknown, unused: string, url?: string | URL | null) => {
    if (url != null && new URL(String(url), window.location.href).pathname !== window.location.pathname) {
      throw new DOMException('A history state object cannot be created', 'SecurityError')
    }
    original(state, unused, url)
  }
  vi.spyOn(window.history, 'replaceState').mockImplementation(guard)
  vi.spyOn(window.history, 'pushState').mockImplementation(guard)
}

describe('router history', () => {
  it('uses paths where the engine allows them, and leaves the address as it was', async () => {
    window.history.replaceState(null, '', '/sessions?x=1')
    expect(canChangePath()).toBe(true)
    expect(window.location.pathname + window.location.search).toBe('/sessions?x=1')
    const router = createAppRouter()
    await router.push('/protocols')
    expect(window.location.pathname).toBe('/protocols')
  })

  it('falls back to the fragment where path changes are refused, and navigation still works', async () => {
    refusePathChanges()
    expect(canChangePath()).toBe(false)
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const router = createAppRouter()
    await router.push('/protocols')
    expect(router.currentRoute.value.name).toBe('protocols')
    expect(window.location.pathname).toBe('/')
    expect(window.location.hash).toBe('#/protocols')
    expect(error).not.toHaveBeenCalled()
  })
})
