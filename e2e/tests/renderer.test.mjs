import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Program } from '../lib/program.mjs'
import { ok, startDemoRecording, storedSession, waitForStoredReadings } from '../lib/recording.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const reloading = /Interface renderer ended \(killed, exit code 9\); reloading the interface/g

async function waitForLog(program, pattern, count = 1) {
  const end = Date.now() + 20000
  const seen = () => [...program.log.matchAll(new RegExp(pattern.source, 'g'))].length
  while (Date.now() < end && seen() < count) await sleep(100)
  assert.ok(seen() >= count, `${count} x ${pattern} in\n${program.log}`)
}

/** Kills the engine's renderer processes the way a crash or the system's memory killer would. */
function killRenderers(program) {
  const pids = program.rendererPids()
  assert.ok(pids.length > 0, 'a renderer process runs under the program')
  for (const pid of pids) process.kill(pid, 'SIGKILL')
}

test('a page whose renderer was killed comes back, and the recording started before goes on', async () => {
  const program = await new Program().start()
  try {
    const sessionId = await startDemoRecording(program)
    const before = await waitForStoredReadings(program, sessionId, 1)
    await program.evaluate('window.__beforeKill = true')

    killRenderers(program)
    await waitForLog(program, reloading)
    await program.reconnect()
    assert.equal(await program.evaluate(`'__beforeKill' in window`), false, 'a new page was loaded')
    assert.ok((await program.invoke('list_persons')).ok, 'the bridge answers on the new page')

    // The back end never noticed: the recording goes on storing readings and
    // is finished from the new page.
    await waitForStoredReadings(program, sessionId, before.readings + 1)
    assert.equal(storedSession(program, sessionId).status, 'active')
    await ok(program, 'stop_live')
    const session = storedSession(program, sessionId)
    assert.equal(session.status, 'completed')
    assert.equal(session.breaths, session.readings)
  } finally {
    await program.stop()
  }
})

test('a renderer that keeps dying is replaced a few times, then left alone', async () => {
  const program = await new Program().start()
  try {
    for (let reload = 1; reload <= 3; reload++) {
      killRenderers(program)
      await waitForLog(program, reloading, reload)
      await program.reconnect()
    }
    killRenderers(program)
    await waitForLog(program, /Interface renderer ended \(killed, exit code 9\); it ended 4 times within 60 s, so the interface is not reloaded again/)
    // No reload follows.
    await sleep(3000)
    assert.equal([...program.log.matchAll(reloading)].length, 3, program.log)
  } finally {
    // The program still ends through its exit path.
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
    assert.match(program.log, /Shutdown complete/)
  }
})
