// An update installed from the about page restarts into the new program
// itself (a copy of the build, signed by a feed served here), and the new
// program finds what the old one kept in its web profile: the accepted
// terms, the language, the update channel and the device switches.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, screenshot, type, waitFor, waitForText } from '../lib/page.mjs'
import { UpdateFeed } from '../lib/update_feed.mjs'

const KEPT = ['ventalora.licenseAccepted', 'ventalora:locale', 'ventalora.updateChannel', 'ventalora.demoModeEnabled', 'ventalora.recordRawStream']

/** The process running the program file `path`, other than `except`. */
function processOf(path, except) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === except) continue
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path) return Number(entry)
    } catch {}
  }
  return null
}

test('an update restarts into the new program, which keeps the terms, language, channel and device switches', async () => {
  const feed = await new UpdateFeed().start()
  const place = mkdtempSync(join(tmpdir(), 'ventalora-restart-'))
  mkdirSync(join(place, 'bin'))
  const installed = join(place, 'bin', 'ventalora')
  copyFileSync(process.env.VENTALORA_BIN, installed)
  // The release is the program itself, with bytes after its end so that the
  // installed file is told apart from the copy it replaces.
  const release = Buffer.concat([readFileSync(process.env.VENTALORA_BIN), Buffer.from('\nrelease 0.2.0\n')])
  feed.offer({ version: '0.2.0', served: release })
  const env = { VENTALORA_UPDATE_TEST_ENDPOINT: feed.url('/update/alpha.json'), VENTALORA_UPDATE_TEST_PUBLIC_KEY: feed.publicKey }

  const program = await new Program({ bin: installed, env }).start()
  let restarted = null
  let pid = null
  try {
    await acceptTerms(program)
    await click(program, '[data-nav="/settings"]')
    await waitFor(program, '[data-screen="settings"]')
    await click(program, '[data-locale="de"]')
    await waitForText(program, '[data-screen="settings"] h1', 'Einstellungen')
    await click(program, '[data-testid="setting-demo-devices"] input')
    await click(program, '[data-testid="setting-raw-stream"] input')
    await click(program, '[data-testid="update-available"]')
    await waitFor(program, '[data-screen="about"]')
    await type(program, '[data-testid="update-channel"]', 'alpha')
    const kept = await program.evaluate(`${JSON.stringify(KEPT)}.map((k) => localStorage.getItem(k))`)
    assert.deepEqual(kept, ['true', 'de', 'alpha', 'false', 'true'])

    // Check, download, install: the page restarts the program by itself.
    await click(program, '[data-testid="update-check"]')
    await waitFor(program, '[data-testid="update-install"]')
    await click(program, '[data-testid="update-install"]')
    const exit = await Promise.race([program.exitPromise, new Promise((r) => setTimeout(() => r(null), 60000))])
    assert.deepEqual(exit, { code: 0, signal: null }, program.log)
    assert.ok(readFileSync(installed).equals(release), 'the release is installed')
    assert.match(program.log, /Shutdown complete[\s\S]*Restarting /)

    for (let i = 0; i < 100 && pid === null; i++) {
      pid = processOf(installed, program.child.pid)
      if (pid === null) await new Promise((r) => setTimeout(r, 100))
    }
    assert.ok(pid !== null, 'the new program runs')
    restarted = await new Program({ home: program.home, bin: installed, env }).attach(program.port, pid)

    // The new program starts where the old one left: no terms dialog, in German, the switches as set.
    await waitFor(restarted, '[data-testid="sidebar"]', 'the frame of the new program')
    assert.equal(await restarted.evaluate(`document.querySelector('[data-testid="license-dialog"]') === null`), true)
    assert.deepEqual(await restarted.evaluate(`${JSON.stringify(KEPT)}.map((k) => localStorage.getItem(k))`), kept)
    await click(restarted, '[data-nav="/settings"]')
    await waitForText(restarted, '[data-screen="settings"] h1', 'Einstellungen')
    assert.deepEqual(
      await restarted.evaluate(`[...document.querySelectorAll('[data-screen="settings"] input')].map((i) => i.checked)`),
      [true, false, false, true],
    )
    await screenshot(restarted, 'restarted-settings.png')
  } finally {
    if (!program.exited) await program.stop()
    if (restarted && !restarted.exited) await restarted.stop()
    // Started by the old program, not by this test: ended by its id when attaching failed.
    else if (!restarted && pid !== null) try { process.kill(pid, 'SIGKILL') } catch {}
    await feed.stop()
  }
})
