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
print(json.dumps({'columns': list(table.columns), 'rows': len(table), 'vo2': [float(v) for v in table['vo2_ml_min']]}))
`
/** Debian's Python, where Debian's pandas is installed (a python3 earlier on the PATH may lack it). */
const DEBIAN_PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3'
const pandas = (script, ...args) => JSON.parse(execFileSync(DEBIAN_PYTHON, ['-c', script, ...args], { encoding: 'utf8' }))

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

    // The page learns of the person made behind its back.
    await program.evaluate(`location.reload(); true`)
    await waitFor(program, '[data-testid="sidebar"]', 'the frame after reload')
    await waitForText(program, '[data-testid="person-switcher"]', 'Rider')
    await click(program, '[data-nav="/sessions"]')
    await waitFor(program, `[data-session-id="${sessionId}"]`, 'the session in the list')
    await click(program, `[data-session-id="${sessionId}"]`)
    await waitFor(program, '[data-testid="report-title"]', 'the report')
    assert.equal(await text(program, '[data-testid="report-breaths"]'), `${readings.length} breaths`)
    // The headline VO2max per kg is the best 8-breath mean of the stored
    // readings over the active person's 70 kg.
    await waitFor(program, '[data-testid="result-vo2max"]', 'the results')
    assert.equal(await text(program, '[data-testid="result-vo2max"] [data-testid="result-value"]'), (vo2max(readings) / 70).toFixed(1))
    await waitFor(program, '[data-testid="chart-series"]', 'the replay chart')
    // Without power there are no thresholds to find: no Zones tab.
    const withPower = readings.some((r) => r.powerWatts > 5)
    assert.equal(await program.evaluate(`document.querySelector('[data-tab="zones"]') !== null`), withPower)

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

    const csv = pandas(READ_CSV, await save('csv'))
    assert.equal(csv.columns.length, 27)
    assert.equal(csv.rows, readings.length)
    csv.vo2.forEach((v, i) => assert.ok(Math.abs(v - readings[i].vo2MlMin) <= 0.05 + 1e-9, `row ${i}: ${v}`))

    const edfPath = await save('edf')
    const edf = JSON.parse(execFileSync(EDF_READER, ['--summary', edfPath], { encoding: 'utf8' }))
    assert.equal(edf.filetype, 1, 'EDF+')
    assert.equal(edf.recordDuration, 10_000_000, 'one-second records')
    const used = readings.filter((r) => r.vo2MlMin > 0)
    assert.equal(edf.records, Math.max(1, Math.ceil(Math.max(session.durationSeconds ?? 0, used.at(-1).second + 1))))
    assert.deepEqual(edf.labels.slice(0, 9), ['VO2', 'VCO2', 'RER', 'VE', 'VT', 'RR', 'FeO2', 'FeCO2', 'EE'])
    const optional = [['etO2', 'endTidalO2Pct'], ['etCO2', 'endTidalCo2Pct'], ['RER live', 'deviceRer'], ['HR', 'heartRateBpm'], ['Power', 'powerWatts'], ['Cadence', 'cadenceRpm']]
    assert.deepEqual(edf.labels.slice(9), optional.filter(([, key]) => used.some((r) => r[key] !== null)).map(([label]) => label))
    assert.deepEqual([...edf.annotations].sort(), used.map((_, i) => `Breath ${i + 1}`).sort())
    assert.equal(readFileSync(edfPath).subarray(192, 197).toString(), 'EDF+C')

    // The demo ramp changes course at 220 W and 320 W: the thresholds found
    // hold those powers in their ranges, and the five zones follow.
    await click(program, '[data-testid="back-to-sessions"]')
    await waitFor(program, '[data-session-id="-1"]', 'the demo row')
    await click(program, '[data-session-id="-1"]')
    await waitFor(program, '[data-tab="zones"]', 'the demo report')
    await click(program, '[data-tab="zones"]')
    await waitFor(program, '[data-testid="zones-card"]', 'the zones')
    const range = async (id) => (await text(program, `[data-testid="threshold-${id}"] [data-testid="threshold-value"]`)).match(/^(\d+)–(\d+) W$/).slice(1).map(Number)
    const [vt1Lo, vt1Hi] = await range('vt1')
    const [vt2Lo, vt2Hi] = await range('vt2')
    assert.ok(vt1Lo <= 220 && 220 <= vt1Hi, `VT1 ${vt1Lo}–${vt1Hi} W`)
    assert.ok(vt2Lo <= 320 && 320 <= vt2Hi, `VT2 ${vt2Lo}–${vt2Hi} W`)
    assert.equal(await program.evaluate(`document.querySelectorAll('[data-testid="zone-row"]').length`), 5)
    await screenshot(program, 'session-report-zones.png')
  } finally {
    const exit = await program.stop()
    assert.equal(exit.code, 0, program.log)
  }
})
