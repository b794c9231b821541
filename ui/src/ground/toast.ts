import { reactive } from 'vue'

export type ToastType = 'info' | 'success' | 'error'

export interface Toast {
  id: number
  message: string
  type: ToastType
}

export const TOAST_LIFETIME_MS = 4000

export const toastState = reactive({ toasts: [] as Toast[] })

let nextId = 0

/** Shows a toast for four seconds. */
export function showToast(message: string, type: ToastType = 'info'): void {
  const id = nextId++
  toastState.toasts.push({ id, message, type })
  setTimeout(() => {
    const at = toastState.toasts.findIndex((t) => t.id === id)
    if (at >= 0) toastState.toasts.splice(at, 1)
  }, TOAST_LIFETIME_MS)
}
