import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { showToast, toastState } from './toast'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.runAllTimers()
  vi.useRealTimers()
})

describe('toasts', () => {
  it('two toasts shown 1 s apart each leave 4 s after they came', () => {
    showToast('first')
    vi.advanceTimersByTime(1000)
    showToast('second', 'success')
    expect(toastState.toasts.map((t) => [t.message, t.type])).toEqual([
      ['first', 'info'],
      ['second', 'success'],
    ])
    vi.advanceTimersByTime(2999)
    expect(toastState.toasts).toHaveLength(2)
    vi.advanceTimersByTime(1)
    expect(toastState.toasts.map((t) => t.message)).toEqual(['second'])
    vi.advanceTimersByTime(999)
    expect(toastState.toasts).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(toastState.toasts).toEqual([])
  })

  it('numbers toasts with a counter, so equal messages stay apart', () => {
    showToast('same', 'error')
    showToast('same', 'error')
    const [a, b] = toastState.toasts
    expect(b.id).toBe(a.id + 1)
  })
})
