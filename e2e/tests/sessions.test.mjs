import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, python, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// The program runs in a zone far from UTC: stored times (UTC without a zone)
// must be shown in it, not taken as local times.
const ZONE = 'Pacific/Auckland'
process.env.TZ = ZONE

/** A stored "YYYY-MM-DD HH:MM:SS" (UTC) as the list shows it in English in ZONE. */
function shownStart(stored) {
  const moment = new Date(stored.replace(' ', 'T') + 'Z')
  const day = moment.toLocaleDateString('en', { timeZone: ZONE })
  const time = moment.toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit', timeZone: ZONE })
  return `${day} ${time}`
}
const spaces = (t) => t.replace(/[\s\u202f]+/g, ' ')

async function ok(program, name, args) {
  const answer = await program.invoke(name, args)
  assert.ok(answer.ok, `${name}: ${answer.error}`)
  return answer.value
}

/** Records with the demo devices until `breaths` breaths are stored; the stored session. */
async function recordDemoSession(program, breaths) {
  await ok(program, 'start_demo_preview')
  const sessionId = await ok(program, 'begin_recording', { activityType: 'cycling' })
  const deadline = Date.now() + 30000
  while (Date.now() < deadline) {
    if (JSON.parse(await ok(program, 'get_session_readings', { sessionId })).length >= breaths) break
    await sleep(500)
  }
  await ok(program, 'stop_live')
  return JSON.parse(await ok(program, 'get_session', { sessionId }))
}

// Python's csv module reads the export: the "# " header, the column line and rows of 27 fields.
const READ_CSV = `
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    lines = f.read().split('\\n')
assert lines[-1] == '', 'ends with a line feed'
header = [l for l in lines[:-1] if l.startswith('#')]
table = list(csv.reader(lines[len(header):-1]))
assert all(len(row) == 27 for row in table), [len(r) for r in table]
print(json.dumps({'header': header, 'columns': table[0], 'rows': table[1:]}))
`
const READ_JSON = `
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print(json.dumps({'keys': list(doc), 'session': doc['session'], 'readings': len(doc['readings']), 'person': doc['person']}))
`
// The demo entry's CSV as pandas reads it (comment lines skipped; it has none).
const READ_DEMO_CSV = `
import json, sys
import pandas
table = pandas.read_csv(sys.argv[1], comment='#')
raw = ['rerRaw', 'fatPctRaw', 'choPctRaw', 'vo2MlMinRaw', 'vco2MlMinRaw', 'caloriesPerMinRaw', 'respiratoryRateRaw', 'veStpdRaw']
print(json.dumps({'columns': list(table.columns), 'rows': len(table), 'emptyRaw': bool(table[raw].isna().all().all())}))
`
const READ_DEMO_JSON = `
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print(json.dumps({'keys': list(doc), 'id': doc['session']['id'], 'name': doc['session']['name'], 'readings': len(doc['readings'])}))
`
/** Debian's Python, where Debian's pandas is installed (a python3 earlier on the PATH may lack it). */
const DEBIAN_PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3'
const pandas = (script, ...args) => JSON.parse(execFileSync(DEBIAN_PYTHON, ['-c', script, ...args], { encoding: 'utf8' }))

const COUNT_ROWS = `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
count = lambda sql: db.execute(sql, (sys.argv[2],)).fetchone()[0]
print(json.dumps([count('SELECT count(*) FROM sessions WHERE id = ?'), count('SELECT count(*) FROM session_readings WHERE session_id = ?')]))
`

async function exportFrom(program, sessionId, kind, expectedName) {
  await click(program, `[data-session-id="${sessionId}"] [data-testid="session-menu"]`)
  await click(program, `[data-session-id="${sessionId}"] [data-testid="session-export-${kind}"]`)
  await waitForText(program, '[data-testid="export-saved-file"]', expectedName)
  assert.equal(await text(program, '[data-testid="export-saved"] span.font-medium'), 'Export saved')
  return join(program.home, 'Downloads', expectedName)
}

test('the session list: a recorded demo session and the demo entry, exported as CSV and JSON into Downloads, deleted', async () => {
  const program = await new Program().start()
  try {
    await acceptTerms(program)
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Ana', weightKg: 61.5 }))
    for (const deviceType of ['calibre', 'heart_rate', 'cycling_power']) await ok(program, 'start_demo_device', { deviceType })
    const session = await recordDemoSession(program, 2)
    // A second one, started a second later so that it lists first.
    await sleep(1100)
    const vanishing = await recordDemoSession(program, 0)
    await ok(program, 'stop_demo_all')
    assert.equal(session.personId, person.id)
    await program.evaluate(`location.reload(); true`)
    await waitFor(program, '[data-testid="sidebar"]', 'the frame after reload')
    await waitForText(program, '[data-testid="person-switcher"]', 'Ana')
    await click(program, '[data-nav="/sessions"]')
    await waitFor(program, `[data-session-id="${session.id}"]`, 'the recorded session')

    // The demo entry first, then the recorded session with its own values.
    const ids = await program.evaluate(`[...document.querySelectorAll('[data-testid="session-row"]')].map(r => r.dataset.sessionId)`)
    assert.deepEqual(ids, ['-1', vanishing.id, session.id])
    const row = (id, cell) => text(program, `[data-session-id="${id}"] [data-testid="session-${cell}"]`)
    assert.equal(await row('-1', 'name'), 'VO2max Ramp — Demo Session')
    assert.equal(await row('-1', 'breaths'), '516')
    assert.equal(await row(session.id, 'demo'), 'Demo')
    assert.equal(await row(session.id, 'breaths'), String(session.totalBreaths))
    assert.equal(await row(session.id, 'status'), 'completed')
    assert.match(session.startedAt, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)
    assert.equal(spaces(await row(session.id, 'start')), spaces(shownStart(session.startedAt)))
    assert.equal(await program.evaluate('Intl.DateTimeFormat().resolvedOptions().timeZone'), ZONE)
    await screenshot(program, 'sessions.png')

    // A file of the export's name is there already: it stays, the export gets " (1)".
    const downloads = join(program.home, 'Downloads')
    mkdirSync(downloads, { recursive: true })
    writeFileSync(join(downloads, `ventalora-session-${session.id}.csv`), 'keep me')
    const csvPath = await exportFrom(program, session.id, 'csv', `ventalora-session-${session.id} (1).csv`)
    assert.equal(readFileSync(join(downloads, `ventalora-session-${session.id}.csv`), 'utf8'), 'keep me')
    const csv = python(READ_CSV, csvPath)
    assert.equal(csv.columns.length, 27)
    assert.equal(csv.columns[0], 'second')
    assert.equal(csv.rows.length, session.totalBreaths)
    assert.ok(csv.header.includes('# Person: Ana') && csv.header.includes('# Weight: 61.5 kg'), csv.header.join('\n'))
    // The bytes are the back end's export, apart from the moment of the export.
    const fromCommand = await ok(program, 'export_session_csv', { sessionId: session.id })
    const withoutTime = (t) => t.replace(/^# Exported At: .*$/m, '')
    assert.equal(withoutTime(readFileSync(csvPath, 'utf8')), withoutTime(fromCommand))

    const jsonPath = await exportFrom(program, session.id, 'json', `ventalora-session-${session.id}.json`)
    const json = python(READ_JSON, jsonPath)
    assert.deepEqual(json.keys, ['analyzer_events', 'app', 'exported_at', 'person', 'raw_samples', 'readings', 'session', 'version'])
    assert.equal(json.session.id, session.id)
    assert.equal(json.readings, session.totalBreaths)
    assert.equal(json.person.name, 'Ana')

    // The demo entry's exports, made by the interface: CSV of its breaths
    // under their 21 keys, JSON of the row and its breaths.
    const demoCsv = pandas(READ_DEMO_CSV, await exportFrom(program, '-1', 'csv', 'ventalora-session--1.csv'))
    assert.equal(demoCsv.columns.length, 21)
    assert.deepEqual(demoCsv.columns.slice(0, 4), ['second', 'vo2MlMin', 'vco2MlMin', 'rer'])
    assert.equal(demoCsv.rows, 516)
    assert.equal(demoCsv.emptyRaw, true)
    const demoJson = python(READ_DEMO_JSON, await exportFrom(program, '-1', 'json', 'ventalora-session--1.json'))
    assert.deepEqual(demoJson, { keys: ['session', 'readings'], id: '-1', name: 'VO2max Ramp — Demo Session', readings: 516 })

    // A failed command shows its text and saves nothing: the session went behind the list's back.
    await ok(program, 'delete_session', { sessionId: vanishing.id })
    await click(program, `[data-session-id="${vanishing.id}"] [data-testid="session-menu"]`)
    await click(program, `[data-session-id="${vanishing.id}"] [data-testid="session-export-json"]`)
    await waitForText(program, '[data-toast-type="error"]', 'Session not found')
    assert.equal(existsSync(join(downloads, `ventalora-session-${vanishing.id}.json`)), false)

    // Deleting asks first, then removes the row and the rows in the database.
    const db = join(program.appDataDir, 'ventalora.db')
    assert.deepEqual(python(COUNT_ROWS, db, session.id), [1, session.totalBreaths])
    await click(program, `[data-session-id="${session.id}"] [data-testid="session-menu"]`)
    await click(program, `[data-session-id="${session.id}"] [data-testid="session-delete"]`)
    assert.equal(await text(program, '[data-testid="confirm-message"]'), 'Delete this session? This cannot be undone.')
    await click(program, '[data-testid="confirm-ok"]')
    await program.waitForPage(`document.querySelector('[data-session-id="${session.id}"]') === null`, 'the row to go')
    assert.deepEqual(python(COUNT_ROWS, db, session.id), [0, 0])
    assert.deepEqual(JSON.parse(await ok(program, 'list_sessions', { personId: person.id })), [])
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
