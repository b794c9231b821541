// Watches whether the window keeps answering while the back end works: in the
// page, a timer meant to fire every 5 ms notes its largest gap (the page's own
// thread), and a quick command answered by the program's main thread is
// called again and again, noting the longest wait for an answer (the window's
// thread, which also passes every call and event to the page).

/** Starts watching; call stopWatching to read what was seen. */
export async function startWatching(program) {
  await program.evaluate(`(() => {
    const watch = { running: true, timerGapMs: 0, callMs: 0, calls: 0, callError: null }
    window.__ventaloraWatch = watch
    let last = performance.now()
    const tick = () => {
      const now = performance.now()
      watch.timerGapMs = Math.max(watch.timerGapMs, now - last)
      last = now
      if (watch.running) setTimeout(tick, 5)
    }
    setTimeout(tick, 5)
    watch.calling = (async () => {
      while (watch.running) {
        const start = performance.now()
        try {
          await window.ventalora.invoke('get_vo2master_settings', {})
        } catch (err) {
          watch.callError = String(err)
          return
        }
        watch.callMs = Math.max(watch.callMs, performance.now() - start)
        watch.calls++
      }
    })()
    return true
  })()`)
}

/** Stops watching: {timerGapMs, callMs, calls, callError}. */
export async function stopWatching(program) {
  return program.evaluate(`(async () => {
    const watch = window.__ventaloraWatch
    watch.running = false
    await watch.calling
    return { timerGapMs: watch.timerGapMs, callMs: watch.callMs, calls: watch.calls, callError: watch.callError }
  })()`)
}
