import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type RouteRecordRaw } from 'vue-router'
import { FIRST_SCREEN_LINE, reportFirstScreen } from './firstScreen'

const Screen = { template: '<p>screen</p>' }

function routerWith(routes: RouteRecordRaw[]) {
  return createRouter({ history: createMemoryHistory(), routes })
}

afterEach(() => vi.restoreAllMocks())

describe('first screen line', () => {
  it('is written once, after the first route has resolved and a frame was drawn', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {})
    let release!: () => void
    const screenLoaded = new Promise<typeof Screen>((resolve) => (release = () => resolve(Screen)))
    const router = routerWith([{ path: '/', component: () => screenLoaded }])
    const reported = reportFirstScreen(router)
    const navigation = router.push('/')
    await new Promise((r) => setTimeout(r, 20))
    expect(info).not.toHaveBeenCalled()
    release()
    await navigation
    await reported
    expect(info.mock.calls).toEqual([[FIRST_SCREEN_LINE]])
  })

  it('is not written when the first navigation fails', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {})
    const router = routerWith([{ path: '/', component: () => Promise.reject(new Error('chunk missing')) }])
    const reported = reportFirstScreen(router)
    await router.push('/').catch(() => {})
    await reported
    expect(info).not.toHaveBeenCalled()
  })
})
