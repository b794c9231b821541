// Marks the moment the first screen is on the display: once the router has
// resolved the first route (its screen loaded) and a frame has been drawn with
// it, one console line "Interface shown". The window prints it when its "js"
// log category is enabled (QT_LOGGING_RULES="js.info=true"); the start-up
// benchmark waits for it.
import type { Router } from 'vue-router'

export const FIRST_SCREEN_LINE = 'Interface shown'

/** Resolves after the next frame has been drawn. */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))
}

/** Writes the line once the first route is shown; a first navigation that
 *  fails (the router reports it) shows no screen and writes nothing. */
export async function reportFirstScreen(router: Router): Promise<void> {
  try {
    await router.isReady()
  } catch {
    return
  }
  await afterNextFrame()
  console.info(FIRST_SCREEN_LINE)
}
