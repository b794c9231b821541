import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { useBriefMotion } from './briefMotion'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('an indicator that moves briefly', () => {
  it('moves from its appearance for the given time, again each time it appears, and never while hidden', async () => {
    const shown = ref(true)
    const scope = effectScope()
    const moving = scope.run(() => useBriefMotion(() => shown.value, 1000))!
    expect(moving.value).toBe(true)
    vi.advanceTimersByTime(999)
    expect(moving.value).toBe(true)
    vi.advanceTimersByTime(1)
    expect(moving.value).toBe(false)
    vi.advanceTimersByTime(60_000)
    expect(moving.value).toBe(false)

    // Hidden before its time was up: still when hidden, a full turn when shown again.
    shown.value = false
    await nextTick()
    shown.value = true
    await nextTick()
    expect(moving.value).toBe(true)
    vi.advanceTimersByTime(600)
    shown.value = false
    await nextTick()
    expect(moving.value).toBe(false)
    shown.value = true
    await nextTick()
    vi.advanceTimersByTime(600)
    expect(moving.value).toBe(true)
    vi.advanceTimersByTime(400)
    expect(moving.value).toBe(false)
    scope.stop()
  })

  it('leaves no timer behind when its owner ends', () => {
    const scope = effectScope()
    scope.run(() => useBriefMotion())
    expect(vi.getTimerCount()).toBe(1)
    scope.stop()
    expect(vi.getTimerCount()).toBe(0)
  })
})
