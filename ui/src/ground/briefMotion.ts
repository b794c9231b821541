// Indicators that move only for a moment. Without a graphics driver every
// frame of a running animation redraws the whole window on the processor: a
// spinner or a pulse left running unattended costs about two cores. So an
// indicator moves for a few seconds each time it appears, and then stands
// still in the same place (its text says the rest).
import { getCurrentScope, onScopeDispose, readonly, ref, watch, type Ref } from 'vue'

/** How long an indicator moves after it appeared. */
export const BRIEF_MOTION_MS = 6000

/**
 * True for `ms` from the moment `shown` is (or turns) true, false otherwise.
 * Each time `shown` turns true again the indicator moves again. Belongs to
 * the calling component (or effect scope): its timer ends with it.
 */
export function useBriefMotion(shown: () => boolean = () => true, ms = BRIEF_MOTION_MS): Readonly<Ref<boolean>> {
  const moving = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined
  const stopTimer = () => {
    clearTimeout(timer)
    timer = undefined
  }
  watch(
    shown,
    (on) => {
      stopTimer()
      moving.value = on
      if (on) timer = setTimeout(() => {
        timer = undefined
        moving.value = false
      }, ms)
    },
    { immediate: true },
  )
  if (getCurrentScope()) onScopeDispose(stopTimer)
  return readonly(moving)
}
