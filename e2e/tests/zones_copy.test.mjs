// "Copy" on the training zones in the real window: the page may write the
// clipboard, and what another program pastes from it is the zones' text.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { resolve } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, waitFor, waitForText } from '../lib/page.mjs'

const X11 = resolve(import.meta.dirname, '..', 'lib', 'x11_focus_clipboard.py')
const x11 = (...args) => execFileSync('python3', [X11, ...args], { encoding: 'utf8' })

test('the demo report\'s zones are copied to the clipboard and the button says so', async () => {
  const program = await new Program().start()
  try {
    await acceptTerms(program)
    await click(program, '[data-nav="/sessions"]')
    await waitFor(program, '[data-session-id="-1"]', 'the demo row')
    await click(program, '[data-session-id="-1"]')
    await waitFor(program, '[data-tab="zones"]', 'the demo report')
    await click(program, '[data-tab="zones"]')
    await waitFor(program, '[data-testid="zones-copy"]', 'the zones card')

    // The lines the table shows: "Z1 Recovery: < 176 W, < 140 bpm".
    const rows = await program.evaluate(`[...document.querySelectorAll('[data-testid="zone-row"]')]
      .map((r) => [...r.querySelectorAll('td')].slice(0, 3).map((td) => td.textContent.trim()))`)
    assert.equal(rows.length, 5)
    const expected = ['Suggested training zones (Ventalora)', ...rows.map(([zone, power, hr]) => `${zone}: ${power}, ${hr}`)].join('\n')

    // A user's click lands in a window that has the focus (Xvfb has no window manager to give it).
    x11('focus', 'Ventalora')
    await program.waitForPage('document.hasFocus()', 'the window to have the focus')
    await program.evaluate(`window.__copyFailures = []; (() => {
      const warn = console.warn.bind(console)
      console.warn = (...args) => { window.__copyFailures.push(args.map(String).join(' ')); warn(...args) }
      return true
    })()`)
    await click(program, '[data-testid="zones-copy"]')
    await waitForText(program, '[data-testid="zones-copy"]', 'Copied')
    assert.deepEqual(await program.evaluate('window.__copyFailures'), [])
    assert.equal(x11('clipboard'), expected)
    // After 1.5 s the button reads "Copy" again.
    await waitForText(program, '[data-testid="zones-copy"]', 'Copy')
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
