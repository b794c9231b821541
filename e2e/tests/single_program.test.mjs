// One program per data folder: a second copy started on the folder of a
// program that is recording tells the user and ends without touching the
// database, and the folder is free again once the first program is gone,
// however it ended.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { join, resolve } from 'node:path'
import { Program } from '../lib/program.mjs'
import { ok, startDemoRecording, storedSession, waitForStoredReadings } from '../lib/recording.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** Starts another copy of the program on `first`'s data folder; its log and exit. */
function startSecondCopy(first) {
  const env = {
    ...process.env,
    HOME: first.home,
    XDG_DATA_HOME: first.dataDir,
    XDG_CONFIG_HOME: join(first.home, 'config'),
    XDG_CACHE_HOME: join(first.home, 'cache'),
    XDG_RUNTIME_DIR: first.home,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
  }
  const child = spawn(first.bin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  const copy = { child, log: '' }
  child.stdout.on('data', (chunk) => (copy.log += chunk))
  child.stderr.on('data', (chunk) => (copy.log += chunk))
  copy.exit = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })))
  return copy
}

async function waitForLog(copy, text, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs
  while (!copy.log.includes(text)) {
    if (Date.now() > end || copy.child.exitCode !== null) assert.fail(`no "${text}" in the second copy's log:\n${copy.log}`)
    await sleep(100)
  }
}

/** Asks the windows titled `title` of process `pid` to close; whether one was found. */
function closeWindowOf(title, pid) {
  const script = resolve(import.meta.dirname, '..', 'lib', 'close_window.py')
  return new Promise((res) => execFile('python3', [script, title, String(pid)], (err) => res(!err)))
}

test('A second copy on a recording program\'s data folder says so and leaves the recording alone', async () => {
  const first = await new Program().start()
  let second
  try {
    const sessionId = await startDemoRecording(first)
    await waitForStoredReadings(first, sessionId, 2)

    second = startSecondCopy(first)
    await waitForLog(second, 'Ventalora is already running.')
    // The message stays on screen until the user closes it.
    let asked = false
    for (let i = 0; i < 50 && !asked; i++) {
      asked = await closeWindowOf('Ventalora', second.child.pid)
      if (!asked) await sleep(200)
    }
    assert.ok(asked, `the second copy shows no message window:\n${second.log}`)
    const exit = await second.exit
    assert.deepEqual(exit, { code: 1, signal: null }, second.log)
    // It opened neither the database nor a page.
    assert.doesNotMatch(second.log, /Ventalora started|was left active|DevTools listening/)

    // The first program's recording is untouched and still growing.
    const after = storedSession(first, sessionId)
    assert.equal(after.status, 'active')
    await waitForStoredReadings(first, sessionId, after.readings + 1)

    // The first program dies outright: the folder is free, and the next start
    // finishes the recording from every row it stored.
    first.child.kill('SIGKILL')
    await first.exitPromise
    const left = storedSession(first, sessionId)
    assert.equal(left.status, 'active')
    const next = await new Program({ home: first.home }).start()
    try {
      await ok(next, 'list_persons') // answered once setup has run
      const finished = storedSession(next, sessionId)
      assert.equal(finished.status, 'completed')
      assert.equal(finished.breaths, finished.readings)
      assert.equal(finished.readings, left.readings)
    } finally {
      await next.stop()
    }
  } finally {
    if (second && second.child.exitCode === null && second.child.signalCode === null) {
      second.child.kill('SIGKILL')
      await second.exit
    }
    await first.stop()
  }
})
