import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { Program } from '../lib/program.mjs'
import { acceptTerms, click, python, screenshot, text, waitFor, waitForText } from '../lib/page.mjs'
import { ok, waitForStoredReadings } from '../lib/recording.mjs'

// Far from UTC: the file names take the session's start date in UTC.
process.env.TZ = 'Pacific/Auckland'

// EDFlib's reader, built with the tests beside the program.
const EDF_READER = join(dirname(process.env.VENTALORA_BIN ?? 'build/ventalora'), 'edf_reader_check')

const READ_CSV = `
import json, sys
import pandas
table = pandas.read_csv(sys.argv[1], comment='#')
print(json.dumps({'columns': list(table.columns), 'rows': len(table), 'vo2': [float(v) for v in table['vo2MlMin']]}))
`
const READ_JSON = `
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print(json.dumps({'id': doc['session']['id'], 'readings': len(doc['readings'])}))
`

/** The highest mean VO2 of 8 consecutive readings (all of them when fewer), unrounded. */
function vo2max(readings) {
  const vo2 = readings.map((r) => r.vo2MlMin ?? 0)
  const w = Math.min(8, vo2.length)
  let best = -Infinity
  for (let end = w; end <= vo2.length; end++) best = Math.max(best, vo2.slice(end - w, end).reduce((a, b) => a + b, 0) / w)
  return best
}

const slug = (name) => name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '')

test('the report of a recorded demo session: results, thresholds, exports as JSON, CSV and EDF+ into Downloads', async () => {
  const program = await new Program().start()
  try {
    await acceptTerms(program)
    const person = JSON.parse(await ok(program, 'create_person', { name: 'Rider', weightKg: 70 }))
    await ok(program, 'set_active_person', { personId: person.id })
    for (const deviceType of ['calibre', 'heart_rate', 'cycling_power']) await ok(program, 'start_demo_device', { deviceType })
    await ok(program, 'start_demo_preview')
    const sessionId = await ok(program, 'begin_recording', { activityType: 'cycling' })
    await waitForStoredReadings(program, sessionId, 12, 90000)
    await ok(program, 'stop_live')
    await ok(program, 'stop_demo_all')
    const session = JSON.parse(await ok(program, 'get_session', { sessionId }))
    const readings = JSON.parse(await ok(program, 'get_session_readings', { sessionId }))

    await program.evaluate(`location.hash = '#/sessions/${sessionId}'; true`)
    await waitFor(program, '[data-testid="report-title"]', 'the report')
    assert.equal(await text(program, '[data-testid="report-breaths"]'), `${readings.length} breaths`)
    // The headline VO2max is the best 8-breath mean of the stored readings.
    await waitFor(program, '[data-testid="result-vo2max-abs"]', 'the results')
    assert.equal(await text(program, '[data-testid="result-vo2max-abs"] [data-testid="result-value"]'), String(Math.round(vo2max(readings))))
    assert.equal(await text(program, '[data-testid="result-vo2max"] [data-testid="result-value"]'), (vo2max(readings) / 70).toFixed(1))
    await waitFor(program, '[data-testid="chart-series"]', 'the replay chart')

    // A short recording: both thresholds say there is not enough to go on.
    await click(program, '[data-tab="zones"]')
    await waitFor(program, '[data-testid="thresholds-card"]', 'the thresholds')
    assert.equal(await text(program, '[data-testid="threshold-vt1"] [data-testid="threshold-reason"]'), 'Not enough exercise data')
    assert.equal(await text(program, '[data-testid="threshold-vt2"] [data-testid="threshold-reason"]'), 'Not enough exercise data')

    await click(program, '[data-tab="table"]')
    await waitFor(program, '[data-testid="table-row"]', 'the 30-second table')
    const windows = new Set(readings.map((r) => Math.floor(r.second / 30))).size
    assert.equal(await program.evaluate(`document.querySelectorAll('[data-testid="table-row"]').length`), windows)
    await click(program, '[data-tab="nine"]')
    await waitFor(program, '[data-panel="v_slope"] [data-testid="panel-dots"]', 'the nine panels')
    await screenshot(program, 'session-report.png')

    const base = `${session.startedAt.slice(0, 10)}-${slug(session.name)}`
    const downloads = join(program.home, 'Downloads')
    const save = async (kind) => {
      await click(program, `[data-testid="report-export-${kind}"]`)
      await waitForText(program, '[data-testid="report-export-file"]', `${base}.${kind}`)
      const path = join(downloads, `${base}.${kind}`)
      assert.ok(existsSync(path), path)
      return path
    }

    const json = python(READ_JSON, await save('json'))
    assert.deepEqual(json, { id: sessionId, readings: readings.length })

    const csv = python(READ_CSV, await save('csv'))
    assert.equal(csv.columns.length, 27)
    assert.equal(csv.rows, readings.length)
    csv.vo2.forEach((v, i) => assert.ok(Math.abs(v - readings[i].vo2MlMin) < 0.01, `row ${i}`))

    const edfPath = await save('edf')
    const edf = JSON.parse(execFileSync(EDF_READER, ['--summary', edfPath], { encoding: 'utf8' }))
    assert.equal(edf.filetype, 1, 'EDF+')
    assert.equal(edf.recordDuration, 10_000_000, 'one-second records')
    const used = readings.filter((r) => r.vo2MlMin > 0)
    assert.equal(edf.records, Math.max(1, Math.ceil(Math.max(session.durationSeconds ?? 0, used.at(-1).second + 1))))
    assert.deepEqual(edf.labels.slice(0, 9), ['VO2', 'VCO2', 'RER', 'VE', 'VT', 'RR', 'FeO2', 'FeCO2', 'EE'])
    assert.ok(edf.labels.includes('HR') && edf.labels.includes('Power'), edf.labels.join(','))
    assert.deepEqual([...edf.annotations].sort(), used.map((_, i) => `Breath ${i + 1}`).sort())
    assert.equal(readFileSync(edfPath).subarray(192, 197).toString(), 'EDF+C')
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
