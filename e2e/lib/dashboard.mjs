// Getting to the dashboard with demo devices, as a user does in the window.
import { click, waitFor } from './page.mjs'

/** Reloads the page at the dashboard (the persons are read again) and waits until it has mounted. */
export async function reloadToDashboard(program) {
  await program.evaluate(`window.__beforeReload = true; history.replaceState(null, '', '/'); true`)
  await program.cdp.Page.reload({ ignoreCache: true })
  await program.waitForPage(
    `!window.__beforeReload && typeof window.ventalora?.invoke === 'function' && document.querySelector('[data-screen="dashboard"]') !== null`,
    'the dashboard after reload',
  )
}

/** Connects a demo device from its card's picker. */
export async function connectDemo(program, card, device) {
  await click(program, `[data-testid="select-${card}"]`)
  await waitFor(program, `[data-device="${device}"]`, `the ${device} entry`)
  await click(program, `[data-device="${device}"]`)
}
