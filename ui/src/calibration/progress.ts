// The calibration page's progress bar: it grows by 100/35 each second while
// the device calibrates, stops at 95 until the back end answers, then jumps
// to 100.
export const PROGRESS_TICK_MS = 1000
export const PROGRESS_STEP = 100 / 35
export const PROGRESS_HOLD = 95

export interface ProgressClock {
  /** Starts counting from 0; `onChange` gets every new value. */
  start(onChange: (value: number) => void): void
  stop(): void
}

export function createProgressClock(): ProgressClock {
  let timer: ReturnType<typeof setInterval> | undefined
  let value = 0
  const stop = () => {
    clearInterval(timer)
    timer = undefined
  }
  return {
    start(onChange) {
      stop()
      value = 0
      timer = setInterval(() => {
        value += PROGRESS_STEP
        if (value >= PROGRESS_HOLD) {
          value = PROGRESS_HOLD
          stop()
        }
        onChange(value)
      }, PROGRESS_TICK_MS)
    },
    stop,
  }
}
