// The settings and about pages in the real window: the language and the
// update channel are stored and survive a reload; links leave only by the
// open rule; the manual update check against a feed served here finds a
// release, refuses a tampered one, and installs and restarts a signed one.
// The program runs from a copy, so the install never touches the build.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, exists, screenshot, text, type, waitFor, waitForText } from '../lib/page.mjs'
import { UpdateFeed } from '../lib/update_feed.mjs'

const VERSION = '0.1.1-alpha.19'
const NOTES = '## Faster start\n\n<img src=x onerror="window.__noteRan = true">\n\n[site](https://ventalora.org/notes) [plain](http://plain.example/)'

async function reload(program) {
  await program.evaluate('window.__beforeReload = true')
  await program.cdp.Page.reload({ ignoreCache: true })
  await program.waitForPage(
    `!window.__beforeReload && typeof window.ventalora?.invoke === 'function' && document.querySelector('[data-testid="sidebar"]') !== null`,
    'the frame after reload',
  )
}

const openedLinks = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [])

test('settings, about, links and an update installed and restarted', async () => {
  const feed = await new UpdateFeed().start()
  const place = mkdtempSync(join(tmpdir(), 'ventalora-update-'))
  const installed = join(place, 'bin', 'ventalora')
  mkdirSync(join(place, 'bin'))
  copyFileSync(process.env.VENTALORA_BIN, installed)
  const links = join(place, 'links.txt')
  const marker = join(place, 'restarted.txt')
  // The release: a program that leaves a mark when it is started.
  const release = Buffer.from(`#!/bin/sh\necho "restarted $0" > '${marker}'\n` + '#'.repeat(300000) + '\n')

  feed.offer({ version: '0.2.0', notes: NOTES, served: release })
  const program = await new Program({
    bin: installed,
    env: {
      VENTALORA_UPDATE_TEST_ENDPOINT: feed.url('/update/alpha.json'),
      VENTALORA_UPDATE_TEST_PUBLIC_KEY: feed.publicKey,
      VENTALORA_OPENED_LINKS_FILE: links,
    },
  }).start()
  try {
    await program.invoke('create_person', { name: 'Ana Test' })
    await acceptTerms(program)
    // The daily check ran after the terms were accepted, on the stored channel.
    await waitForText(program, '[data-testid="update-available"]', 'v0.2.0 available')
    assert.equal(feed.requests[0].headers['x-update-channel'], 'stable')

    // Settings: the language and the automatic check are stored and survive a reload.
    await click(program, '[data-nav="/settings"]')
    await waitFor(program, '[data-screen="settings"]')
    assert.equal(await text(program, '[data-screen="settings"] h1'), 'Settings')
    await click(program, '[data-locale="de"]')
    await waitForText(program, '[data-screen="settings"] h1', 'Einstellungen')
    await click(program, '[data-testid="setting-auto-update"] input')
    await click(program, '[data-testid="setting-raw-stream"] input')
    await screenshot(program, 'settings-de.png')
    await reload(program)
    await waitForText(program, '[data-screen="settings"] h1', 'Einstellungen')
    assert.deepEqual(
      await program.evaluate(`[...document.querySelectorAll('[data-screen="settings"] input')].map((i) => i.checked)`),
      [false, true, false, true],
    )
    assert.deepEqual(
      await program.evaluate(`['ventalora:locale', 'ventalora.autoUpdateEnabled', 'ventalora.recordRawStream'].map((k) => localStorage.getItem(k))`),
      ['de', 'false', 'true'],
    )
    await click(program, '[data-locale="en"]')
    await waitForText(program, '[data-screen="settings"] h1', 'Settings')

    // About (through the sidebar's version: what a check found is not kept
    // over a reload): the version, and the channel stored and kept.
    await click(program, '[data-testid="version"]')
    await waitFor(program, '[data-screen="about"]')
    await waitForText(program, '[data-testid="about-version"]', `v${VERSION}`)
    await type(program, '[data-testid="update-channel"]', 'alpha')
    await reload(program)
    await waitFor(program, '[data-screen="about"]')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="update-channel"]').value`), 'alpha')
    assert.equal(await program.evaluate(`localStorage.getItem('ventalora.updateChannel')`), 'alpha')
    await waitFor(program, '[data-testid="licenses-toggle"]')
    await click(program, '[data-testid="licenses-toggle"]')
    await program.waitForPage(`document.querySelector('[data-testid="licenses-text"]')?.value.includes('License:')`, 'the licence notice')
    assert.match(await text(program, '[data-testid="credits-software"]'), /and \d+ further open-source packages\.$/)

    // Links: the website through the opener; a refused address is not opened;
    // a link for a new window goes to the opener by the same rule.
    await click(program, '[data-testid="about-website"]')
    await program.waitForPage(`true`)
    const refused = await program.invoke('plugin:opener|open_url', { url: 'http://plain.example/' })
    assert.deepEqual(refused, { ok: false, error: 'Not allowed to open http://plain.example/' })
    await program.evaluate(`(() => {
      for (const href of ['https://example.org/blank', 'mailto:team@example.org']) {
        const a = document.createElement('a'); a.href = href; a.target = '_blank'; a.textContent = href
        document.body.append(a); a.click(); a.remove()
      }
      return true
    })()`)
    await new Promise((r) => setTimeout(r, 1500))
    assert.deepEqual(openedLinks(links), ['https://ventalora.org/', 'https://example.org/blank'])
    assert.equal(await program.evaluate('location.href'), 'ventalora://app/about')

    // Up to date.
    feed.offer({ version: VERSION, served: release })
    await click(program, '[data-testid="update-check"]')
    await waitForText(program, '[data-testid="update-uptodate"]', "You're on the latest version")
    assert.equal(feed.requests.at(-1).headers['x-update-channel'], 'alpha')
    await click(program, '[data-testid="update-dismiss"]')

    // A tampered release: the error state, the installed file unchanged.
    const before = readFileSync(installed)
    const tampered = Buffer.from(release)
    tampered[20] ^= 1
    feed.offer({ version: '0.2.0', notes: NOTES, served: tampered, signed: release })
    await click(program, '[data-testid="update-check"]')
    await waitForText(program, '[data-testid="update-available-text"]', 'Version 0.2.0 is available')
    // The notes' raw HTML is text: no image, nothing ran; the https link opens, the http one does not.
    assert.equal(await exists(program, '[data-testid="update-notes"] img'), false)
    assert.match(await text(program, '[data-testid="update-notes"]'), /<img src=x onerror=/)
    assert.equal(await program.evaluate('window.__noteRan === true'), false)
    await click(program, '[data-testid="update-notes"] a[href="https://ventalora.org/notes"]')
    await click(program, '[data-testid="update-notes"] a[href="http://plain.example/"]')
    await screenshot(program, 'about-available.png')
    await click(program, '[data-testid="update-install"]')
    await waitForText(program, '[data-testid="update-error"]', "The update's signature does not match the downloaded file")
    assert.ok(readFileSync(installed).equals(before), 'the installed program is unchanged')
    assert.deepEqual(openedLinks(links).slice(2), ['https://ventalora.org/notes'])
    await click(program, '[data-testid="update-retry"]')

    // A signed release: progress, installed, then the restart through the exit path.
    feed.offer({ version: '0.2.0', notes: NOTES, served: release })
    await program.evaluate(`(() => {
      window.__progress = []
      new MutationObserver(() => {
        const t = document.querySelector('[data-testid="update-progress"]')?.textContent.trim()
        if (t && window.__progress.at(-1) !== t) window.__progress.push(t)
      }).observe(document.body, { subtree: true, childList: true, characterData: true })
      // Hold the restart until the test has looked at the page.
      const bridge = window.ventalora
      const invoke = bridge.invoke.bind(bridge)
      window.__restart = new Promise((r) => (window.__allowRestart = r))
      bridge.invoke = (name, args) => (name === 'plugin:process|restart' ? window.__restart.then(() => invoke(name, args)) : invoke(name, args))
      return true
    })()`)
    await click(program, '[data-testid="update-check"]')
    await waitFor(program, '[data-testid="update-install"]')
    await click(program, '[data-testid="update-install"]')
    await waitForText(program, '[data-testid="update-progress"]', 'Installing… The app will restart.')
    await screenshot(program, 'about-installing.png')
    const progress = await program.evaluate('window.__progress')
    assert.equal(progress[0], 'Starting download…')
    assert.equal(progress.at(-1), 'Installing… The app will restart.')
    assert.ok(progress.some((p) => /^Downloading… \d+\.\d \/ 0\.3 MB$/.test(p)), progress.join(' | '))
    assert.ok(readFileSync(installed).equals(release), 'the release is installed')
    assert.equal(existsSync(marker), false)

    // Released after this call has answered: the window closes at once.
    await program.evaluate('setTimeout(() => window.__allowRestart(), 100); true')
    const exit = await Promise.race([program.exitPromise, new Promise((r) => setTimeout(() => r(null), 30000))])
    assert.deepEqual(exit, { code: 0, signal: null }, program.log)
    assert.match(program.log, /Shutdown complete/)
    for (let i = 0; i < 50 && !existsSync(marker); i++) await new Promise((r) => setTimeout(r, 100))
    assert.equal(readFileSync(marker, 'utf8').trim(), `restarted ${installed}`)
  } finally {
    if (!program.exited) await program.stop()
    await feed.stop()
  }
})
