import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { Program, outputDir } from '../lib/program.mjs'

const text = (selector) => `document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? null`
const click = (selector) => `(() => { const el = document.querySelector(${JSON.stringify(selector)}); el.click(); return true })()`

/** A picture of the whole Xvfb display the program runs on. */
async function screenshot(program, name) {
  // Let the page paint before the picture is taken.
  await program.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300))))')
  mkdirSync(outputDir, { recursive: true })
  const file = join(outputDir, name)
  execFileSync('import', ['-window', 'root', file], { env: process.env })
  assert.ok(statSync(file).size > 0, `${file} is written`)
  return file
}

/** Reloads the page and waits until the interface has mounted again. */
async function reload(program) {
  // A mark on the old page tells it apart from the new one.
  await program.evaluate('window.__beforeReload = true')
  await program.cdp.Page.reload({ ignoreCache: true })
  await program.waitForPage(
    `!window.__beforeReload && document.readyState === 'complete' && typeof window.ventalora?.invoke === 'function' &&
     document.querySelector('[data-testid="sidebar"]') !== null`,
    'the frame after reload',
  )
}

test('the frame: terms accepted, language switched to German and back, unknown address inside the frame', async () => {
  const program = await new Program().start()
  const problems = []
  try {
    // Watch the page from its first line on: reload with the log domains enabled.
    const { Log, Runtime, Page } = program.cdp
    await Log.enable()
    await Page.enable()
    // Anything the policy refuses (eval, inline script, foreign sources), any
    // uncaught exception and any console error counts as a problem.
    Log.entryAdded(({ entry }) => {
      if (/Refused to|violates the following Content Security Policy/i.test(entry.text)) problems.push(`${entry.source}: ${entry.text}`)
    })
    Runtime.exceptionThrown(({ exceptionDetails }) => problems.push(`exception: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`))
    Runtime.consoleAPICalled(({ type, args }) => {
      if (type === 'error') problems.push(`console.error: ${args.map((a) => a.value ?? a.description).join(' ')}`)
    })
    await reload(program)

    // A first start with an empty person list lands on the first-run setup;
    // when the list cannot be read, on the dashboard.
    const persons = await program.invoke('list_persons')
    const empty = persons.ok && JSON.parse(persons.value).length === 0
    await program.waitForPage(`document.querySelector('[data-screen="${empty ? 'setup' : 'dashboard'}"]') !== null`, 'the first screen')
    // With a person in the store the next page loads go where they are sent.
    let person = null
    if (empty) {
      const created = await program.invoke('create_person', { name: 'Ana Test', weightKg: 62.5 })
      if (created.ok) person = JSON.parse(created.value).name
    }
    const toSetup = empty && person === null

    // First start: the terms dialog covers the frame, in English.
    assert.equal(await program.evaluate('document.documentElement.lang'), 'en')
    await program.waitForPage(`document.querySelector('[data-testid="license-dialog"]') !== null`, 'the terms dialog')
    assert.equal(await program.evaluate(text('[data-testid="license-accept"]')), 'Get Started')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="license-accept"]').disabled`), true)
    assert.equal(await program.evaluate(text('[data-nav="/sessions"]')), 'Sessions')
    await screenshot(program, 'frame-terms.png')

    await program.evaluate(click('[data-testid="license-agree"]'))
    await program.evaluate(click('[data-testid="license-accept"]'))
    await program.waitForPage(`document.querySelector('[data-testid="license-dialog"]') === null`, 'the dialog to close')
    assert.equal(await program.evaluate(`localStorage.getItem('ventalora.licenseAccepted') !== null`), true)

    // The availability checks ran: the header shows what the back end answered.
    const ble = await program.invoke('check_ble_available')
    const expectedBle = String(ble.ok && ble.value === true)
    await program.waitForPage(
      `document.querySelector('[data-testid="ble-indicator"]')?.getAttribute('data-available') === ${JSON.stringify(expectedBle)}`,
      'the Bluetooth indicator',
    )
    const ant = await program.invoke('check_ant_dongle')
    assert.equal(
      await program.evaluate(`document.querySelector('[data-testid="ant-indicator"]').getAttribute('data-available')`),
      String(ant.ok && ant.value === true),
    )

    // German, kept across a restart of the page.
    await program.evaluate(`localStorage.setItem('ventalora:locale', 'de')`)
    await reload(program)
    assert.equal(await program.evaluate('document.documentElement.lang'), 'de')
    assert.equal(await program.evaluate(text('[data-nav="/sessions"]')), 'Sitzungen')
    assert.equal(await program.evaluate(text('[data-nav="/settings"]')), 'Einstellungen')
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="license-dialog"]')`), null)
    if (person !== null) assert.equal(await program.evaluate(text('[data-testid="person-switcher"]')), person)
    await program.evaluate(click('[data-nav="/protocols"]'))
    if (toSetup) {
      // Without persons the first navigation of the page load is sent to the setup once.
      await program.waitForPage(`document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen')
      await program.evaluate(click('[data-nav="/protocols"]'))
    }
    await program.waitForPage(`document.querySelector('[data-screen="protocols"]') !== null`, 'the protocols screen')
    assert.equal(await program.evaluate(text('[data-screen="protocols"] h1')), 'Protokolle')
    await screenshot(program, 'frame-de.png')

    // And back to English.
    await program.evaluate(`localStorage.setItem('ventalora:locale', 'en')`)
    await reload(program)
    assert.equal(await program.evaluate('document.documentElement.lang'), 'en')
    assert.equal(await program.evaluate(text('[data-nav="/sessions"]')), 'Sessions')

    // An address that names no screen shows the frame with a way back. Where
    // the engine refuses path changes the route lives in the fragment.
    const hashRoutes = await program.evaluate(`location.hash.startsWith('#/')`)
    await program.evaluate(hashRoutes ? `location.hash = '#/no/such/page'` : `location.assign('/no/such/page')`)
    // A new page load (path routes) runs the setup check again; a new fragment does not.
    const landing = toSetup && !hashRoutes ? 'setup' : 'not-found'
    await program.waitForPage(`document.querySelector('[data-screen="${landing}"]') !== null`, `the ${landing} screen`)
    assert.equal(await program.evaluate(`document.querySelector('[data-testid="sidebar"]') !== null`), true)
    if (landing === 'not-found') {
      await program.evaluate(click('[data-screen="not-found"] a'))
      await program.waitForPage(`document.querySelector('[data-screen="dashboard"]') !== null`, 'the dashboard')
    }
    await screenshot(program, 'frame.png')

    // The dark theme follows the system's colour scheme.
    const colours = `[getComputedStyle(document.body).backgroundColor, getComputedStyle(document.querySelector('[data-testid="sidebar"]')).backgroundColor]`
    assert.deepEqual(await program.evaluate(colours), ['rgb(242, 242, 247)', 'rgb(255, 255, 255)'])
    await program.cdp.Emulation.setEmulatedMedia({ features: [{ name: 'prefers-color-scheme', value: 'dark' }] })
    assert.deepEqual(await program.evaluate(colours), ['rgb(0, 0, 0)', 'rgb(28, 28, 30)'])
    await screenshot(program, 'frame-dark.png')

    assert.deepEqual(problems, [])
  } finally {
    const exit = await program.stop('SIGTERM')
    assert.equal(exit.code, 0, program.log)
  }
})
