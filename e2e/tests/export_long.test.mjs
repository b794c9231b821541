import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readdirSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, python, text, waitFor, waitForText } from '../lib/page.mjs'
import { startWatching, stopWatching } from '../lib/responsiveness.mjs'

const LONG_SESSION = resolve(import.meta.dirname, '..', 'lib', 'long_session.py')

async function ok(program, name, args) {
  const answer = await program.invoke(name, args)
  assert.ok(answer.ok, `${name}: ${answer.error}`)
  return answer.value
}

// Python's readers of the two files: the JSON's row counts, the CSV's rows.
const READ_JSON = `
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print(json.dumps({'readings': len(doc['readings']), 'rawSamples': len(doc['raw_samples']), 'events': len(doc['analyzer_events']), 'id': doc['session']['id']}))
`
const READ_CSV = `
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = [r for r in csv.reader(f) if not r[0].startswith('#')]
print(json.dumps({'columns': len(rows[0]), 'rows': len(rows) - 1, 'widths': sorted({len(r) for r in rows})}))
`

test('a three-hour session exported from the list lands in Downloads while the window keeps answering', async () => {
  const program = await new Program().start()
  try {
    await acceptTerms(program)
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Long Rider' }))
    await ok(program, 'set_active_person', { personId: person.id })
    const db = join(program.appDataDir, 'ventalora.db')
    const long = JSON.parse(execFileSync('python3', [LONG_SESSION, db, person.id, '3'], { encoding: 'utf8' }))
    assert.deepEqual([long.readings, long.rawSamples], [5400, 324000])

    await click(program, '[data-nav="/sessions"]')
    await waitFor(program, `[data-session-id="${long.sessionId}"]`, 'the long session')
    const downloads = join(program.home, 'Downloads')

    for (const kind of ['json', 'csv']) {
      const name = `ventalora-session-${long.sessionId}.${kind}`
      await startWatching(program)
      await click(program, `[data-session-id="${long.sessionId}"] [data-testid="session-menu"]`)
      await click(program, `[data-session-id="${long.sessionId}"] [data-testid="session-export-${kind}"]`)
      await waitForText(program, '[data-testid="export-saved-file"]', name)
      const watched = await stopWatching(program)
      assert.equal(await text(program, '[data-testid="export-saved"] span.font-medium'), 'Export saved')
      // The window answered calls all along. The bounds only catch a hang:
      // how long it stalls is measured by bench/window/export_download.mjs.
      console.log(`${kind}: the page's timer gap at most ${watched.timerGapMs.toFixed(1)} ms, ` +
        `${watched.calls} calls answered, the slowest in ${watched.callMs.toFixed(1)} ms`)
      assert.equal(watched.callError, null)
      assert.ok(watched.calls > 0, JSON.stringify(watched))
      assert.ok(watched.timerGapMs < 5000 && watched.callMs < 5000, JSON.stringify(watched))

      if (kind === 'json') {
        assert.deepEqual(python(READ_JSON, join(downloads, name)), { readings: 5400, rawSamples: 324000, events: 18, id: long.sessionId })
      } else {
        assert.deepEqual(python(READ_CSV, join(downloads, name)), { columns: 27, rows: 5400, widths: [27] })
      }
    }
    // The two files, and no part file beside them.
    assert.deepEqual(readdirSync(downloads).sort(), [`ventalora-session-${long.sessionId}.csv`, `ventalora-session-${long.sessionId}.json`])
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
