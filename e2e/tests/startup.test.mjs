import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, exists } from '../lib/page.mjs'
import { startDemoRecording, storedSession, waitForStoredReadings } from '../lib/recording.mjs'

function tables(dbFile) {
  const out = execFileSync('sqlite3', [dbFile, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"])
  return out.toString().trim().split('\n')
}

test('the window mounts the interface, the bridge answers, the database is created and exit is clean', async () => {
  const program = await new Program().start()
  try {
    await program.waitForPage(`document.querySelector('#app')?.children.length > 0`, 'the interface to mount')
    assert.equal(await program.evaluate('typeof window.ventalora?.invoke'), 'function')
    assert.equal(await program.evaluate('typeof window.ventalora?.listen'), 'function')
    assert.equal(await program.evaluate('document.title'), 'Ventalora')

    const unknown = await program.invoke('List_persons')
    assert.deepEqual(unknown, { ok: false, error: 'Command List_persons not found' })

    // A deep link of the interface's router is answered with the page itself.
    const deep = await program.evaluate(`new Promise(r => { const x = new XMLHttpRequest(); x.open('GET', '/sessions/some-id'); x.onload = () => r(x.responseText); x.send() })`)
    assert.match(deep, /<div id="app"><\/div>/)

    const dbFile = join(program.appDataDir, 'ventalora.db')
    assert.ok(existsSync(dbFile), 'ventalora.db exists')
    assert.deepEqual(tables(dbFile), [
      'app_state', 'devices', 'persons', 'session_analyzer_events', 'session_raw_samples',
      'session_readings', 'session_stages', 'sessions',
    ])
  } catch (err) {
    await program.stop('SIGKILL')
    throw err
  }
  const exit = await program.closeWindow()
  assert.equal(exit.code, 0, program.log)
  assert.match(program.log, /ANT\+ not available at startup: (No ANT\+ USB dongle found|USB init failed: )/)
  assert.match(program.log, /Ventalora started\. Database: .*ventalora\.db/)
  const shutdown = program.log.indexOf('App shutting down \u2014 releasing devices...')
  assert.ok(shutdown >= 0, program.log)
  assert.ok(program.log.indexOf('Shutdown complete') > shutdown, program.log)
  assert.doesNotMatch(program.log, /ANT\+ manager dropped/)
})

// A closed terminal or an ended login session (SIGHUP) ends the program like
// SIGTERM and SIGINT: through the exit path, which finishes a running recording.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} ends the program through the same exit path as closing the window`, async () => {
    const program = await new Program().start()
    let sessionId
    try {
      sessionId = await startDemoRecording(program)
      await waitForStoredReadings(program, sessionId, 1)
    } catch (err) {
      await program.stop('SIGKILL')
      throw err
    }
    const exit = await program.stop(signal)
    assert.equal(exit.code, 0, `${JSON.stringify(exit)}\n${program.log}`)
    assert.match(program.log, /App shutting down \u2014 releasing devices\.\.\.[\s\S]*Shutdown complete/)
    const session = storedSession(program, sessionId)
    assert.equal(session.status, 'completed', program.log)
    assert.equal(session.ended, 1)
    assert.ok(session.readings >= 1)
    assert.equal(session.breaths, session.readings)
  })
}

// A program killed outright leaves its recording "active"; the next start
// finishes it from what was stored and says so.
test('a recording left active by a killed program is finished at the next start', async () => {
  const first = await new Program().start()
  let sessionId
  try {
    sessionId = await startDemoRecording(first)
    await waitForStoredReadings(first, sessionId, 1)
  } finally {
    await first.stop('SIGKILL')
  }
  const left = storedSession(first, sessionId)
  assert.equal(left.status, 'active')

  const second = await new Program({ home: first.home }).start()
  try {
    const session = storedSession(second, sessionId)
    assert.equal(session.status, 'completed')
    assert.equal(session.ended, 1)
    assert.equal(session.breaths, left.readings)
    assert.match(second.log, new RegExp(`Session ${sessionId} was left active; finished with its ${left.readings} stored breaths`))
  } finally {
    await second.stop()
  }
})

test('what the page keeps (accepted terms, the language) is there again after a restart', async () => {
  const first = await new Program().start()
  try {
    await acceptTerms(first)
    await first.evaluate(`localStorage.setItem('ventalora:locale', 'de')`)
  } finally {
    await first.stop()
  }
  const second = await new Program({ home: first.home }).start()
  try {
    assert.equal(await second.evaluate(`localStorage.getItem('ventalora:locale')`), 'de')
    assert.equal(await second.evaluate(`document.documentElement.lang`), 'de')
    assert.equal(await exists(second, '[data-testid="license-dialog"]'), false)
  } finally {
    await second.stop()
  }
})

test('a database that cannot be opened stops start-up with the fatal setup text', async () => {
  const program = new Program()
  const { mkdirSync } = await import('node:fs')
  // A folder where the database file should be makes the open fail.
  mkdirSync(join(program.appDataDir, 'ventalora.db'), { recursive: true })
  await assert.rejects(program.start(), /program exited early/)
  assert.match(program.log, /Failed to setup app: error encountered during setup hook: Failed to initialize database: /)
  assert.notEqual(program.exited.code, 0)
})
