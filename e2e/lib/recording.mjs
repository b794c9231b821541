// A demo recording driven through the page's bridge, and the stored session
// read back with the sqlite3 command-line tool (also after the program ended).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** Calls a command and fails the test when it answers an error. */
export async function ok(program, name, args) {
  const answer = await program.invoke(name, args)
  assert.ok(answer.ok, `${name}: ${answer.error}`)
  return answer.value
}

/** Starts a demo spirometer, its preview and a recording; returns the session id. */
export async function startDemoRecording(program) {
  const person = JSON.parse(await ok(program, 'create_person', { name: 'Rec Test' }))
  await ok(program, 'set_active_person', { personId: person.id })
  await ok(program, 'start_demo_device', { deviceType: 'calibre' })
  await ok(program, 'start_demo_preview')
  return ok(program, 'begin_recording', { activityType: 'cycling' })
}

/** The stored row of a session: status, end time set, breath count, readings stored. */
export function storedSession(program, sessionId) {
  const db = join(program.appDataDir, 'ventalora.db')
  const out = execFileSync('sqlite3', [
    '-json',
    // The program writes meanwhile: wait for its locks as it waits for others.
    '-cmd', '.timeout 5000',
    '-cmd', `.parameter set :id '${sessionId.replace(/'/g, "''")}'`,
    db,
    `SELECT status, ended_at IS NOT NULL AS ended, total_breaths AS breaths,
            (SELECT count(*) FROM session_readings WHERE session_id = :id) AS readings
     FROM sessions WHERE id = :id`,
  ])
  const rows = JSON.parse(out.toString() || '[]')
  return rows[0] ?? null
}

/** Waits until at least `count` readings of the session are stored. */
export async function waitForStoredReadings(program, sessionId, count, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs
  while (Date.now() < end) {
    const row = storedSession(program, sessionId)
    if (row && row.readings >= count) return row
    await sleep(500)
  }
  assert.fail(`fewer than ${count} readings stored for ${sessionId} after ${timeoutMs} ms`)
}
