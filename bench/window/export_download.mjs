// Session exports saved from the real window, beside the sqlite3 tool
// producing the same rows from the same file.
//
//   node bench/window/export_download.mjs [PROGRAM] [--repetitions N] [--long-repetitions N] [--no-long]
//
// Starts PROGRAM (default build/ventalora; under Xvfb when there is no
// display) in a fresh home folder, stores a three-hour session (5,400
// readings, 324,000 raw samples) and one ten times as long, and exports each
// as JSON and as CSV from the page, the way the session list does: the time
// from the page's call of save_session_export until its answer, when the file
// has its name in Downloads. The other side is the sqlite3 tool reading the
// rows the export reads (the session, its person, its analyser events, raw
// samples and readings for JSON; the session, its person and its readings
// for CSV) and writing them to a file in the same folder (-json, -csv).
// Repetitions alternate the sides. Meanwhile the page watches the window
// (e2e/lib/responsiveness.mjs): the largest gap of a 5 ms timer and the
// longest wait for a command answered by the program's main thread.
//
// Prints per pair `ratio NAME MEDIAN` (the median over the repetitions of
// ours / the tool's, the k-th of each side paired), then `stall NAME MS`,
// the longest the window kept the page waiting in any repetition, and the
// program's peak memory before the exports and after them.
import { execFileSync, spawn } from 'node:child_process'
import { createWriteStream, readFileSync, rmSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { args, option, programPath, root } from './command_line.mjs'

const program_path = programPath
const repetitions = option('--repetitions', 7)
const longRepetitions = option('--long-repetitions', 3)
const withLong = !args.includes('--no-long')

async function main() {
  process.env.VENTALORA_BIN = program_path
  const { Program } = await import('../../e2e/lib/program.mjs')
  const { acceptTerms } = await import('../../e2e/lib/page.mjs')
  const { ok } = await import('../../e2e/lib/recording.mjs')
  const { startWatching, stopWatching } = await import('../../e2e/lib/responsiveness.mjs')

  const program = await new Program().start()
  const results = []
  try {
    await acceptTerms(program)
    const invoke = (name, a) => ok(program, name, a)
    const person = JSON.parse(await invoke('create_person', { name: 'Bench Rider' }))
    await invoke('set_active_person', { personId: person.id })
    const db = join(program.appDataDir, 'ventalora.db')
    const downloads = join(program.home, 'Downloads')
    const peakBefore = peakMib(program.child.pid)

    const sizes = [{ label: '3h', hours: 3, reps: repetitions }]
    if (withLong) sizes.push({ label: '30h', hours: 30, reps: longRepetitions })
    for (const size of sizes) {
      const made = JSON.parse(execFileSync('python3', [join(root, 'e2e', 'lib', 'long_session.py'), db, person.id, String(size.hours)], { encoding: 'utf8' }))
      console.log(`${size.label} session: ${made.readings} readings, ${made.rawSamples} raw samples`)
      for (const format of ['json', 'csv']) {
        const name = `export_${format}_${size.label}`
        const pair = { name, ours: [], tool: [], stall: 0, bytes: 0, toolBytes: 0 }
        for (let rep = 0; rep < size.reps; rep++) {
          const sides = rep % 2 === 0 ? ['ours', 'tool'] : ['tool', 'ours']
          for (const side of sides) {
            if (side === 'ours') {
              await startWatching(program)
              const run = await program.evaluate(`(async () => {
                const start = performance.now()
                const fileName = await window.ventalora.invoke('save_session_export', ${JSON.stringify({ sessionId: made.sessionId, format })})
                return { ms: performance.now() - start, fileName }
              })()`)
              const watched = await stopWatching(program)
              if (watched.callError) throw new Error(watched.callError)
              pair.ours.push(run.ms)
              pair.stall = Math.max(pair.stall, watched.timerGapMs, watched.callMs)
              const file = join(downloads, run.fileName)
              pair.bytes = statSync(file).size
              rmSync(file)
            } else {
              const out = join(downloads, `tool.${format}`)
              pair.tool.push(await runTool(db, format, made.sessionId, out))
              pair.toolBytes = statSync(out).size
              rmSync(out)
            }
          }
        }
        results.push(pair)
        console.log(`${name}: ours ${fmt(median(pair.ours))} ms (${(pair.bytes / 1e6).toFixed(1)} MB), ` +
          `sqlite3 tool ${fmt(median(pair.tool))} ms (${(pair.toolBytes / 1e6).toFixed(1)} MB), ` +
          `the window kept the page waiting at most ${fmt(pair.stall)} ms`)
      }
    }
    const peak = peakMib(program.child.pid)
    console.log('')
    for (const r of results) console.log(`ratio ${r.name} ${median(r.ours.map((ms, i) => ms / r.tool[i])).toFixed(3)}`)
    for (const r of results) console.log(`stall ${r.name} ${fmt(r.stall)}`)
    console.log(`memory program_peak_mib before ${peakBefore.toFixed(0)} after ${peak.toFixed(0)}`)
  } finally {
    const exit = await program.stop()
    rmSync(program.home, { recursive: true, force: true })
    if (exit.code !== 0) console.error(`the program ended with ${JSON.stringify(exit)}\n${program.log}`)
  }
}

const READING_COLUMNS =
  'second, vo2_ml_min, vco2_ml_min, rer, calories_per_min, fat_pct, cho_pct, respiratory_rate, breath_duration_s, ' +
  'oxygen_pct, carbon_dioxide_pct, temperature_c, ambient_temperature_c, ambient_pressure_hpa, heart_rate_bpm, ' +
  'power_watts, cadence_rpm, ve_stpd, breath_volume_ml, rer_raw, fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, ' +
  'vco2_ml_min_raw, calories_per_min_raw, respiratory_rate_raw, ve_stpd_raw'

/** The rows each export reads, as the tool's statements; `id` is a UUID we made. */
function toolSql(format, id) {
  const where = `session_id = '${id}'`
  const head = [
    `SELECT * FROM sessions WHERE id = '${id}';`,
    `SELECT * FROM persons WHERE id = (SELECT person_id FROM sessions WHERE id = '${id}');`,
  ]
  if (format === 'csv') return [...head, `SELECT ${READING_COLUMNS} FROM session_readings WHERE ${where} ORDER BY second;`].join('\n')
  return [
    ...head,
    `SELECT t_ms, analyzer, kind, code, message FROM session_analyzer_events WHERE ${where} ORDER BY t_ms, id;`,
    `SELECT t_ms, dev_t_ms, o2_pct, co2_pct, rer, dp_pa, phase, breath_n FROM session_raw_samples WHERE ${where} ORDER BY dev_t_ms, id;`,
    `SELECT ${READING_COLUMNS}, end_tidal_o2_pct, end_tidal_co2_pct, device_rer FROM session_readings WHERE ${where} ORDER BY second;`,
  ].join('\n')
}

/** Milliseconds from starting `sqlite3 -json|-csv DB` until its output file is complete. */
function runTool(db, format, id, out) {
  return new Promise((res, rej) => {
    const file = createWriteStream(out)
    file.on('open', () => {
      const start = process.hrtime.bigint()
      const tool = spawn('sqlite3', [`-${format}`, db, toolSql(format, id)], { stdio: ['ignore', file, 'inherit'] })
      tool.on('error', rej)
      tool.on('exit', (code) => {
        const ms = Number(process.hrtime.bigint() - start) / 1e6
        file.close()
        code === 0 ? res(ms) : rej(new Error(`sqlite3 ended with ${code}`))
      })
    })
  })
}

/** The program process's peak resident memory so far (its renderer is a process of its own). */
function peakMib(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(status.match(/VmHWM:\s+(\d+) kB/)[1]) / 1024
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

function fmt(ms) {
  return ms.toFixed(1)
}

if (!process.env.DISPLAY) {
  // Again under a virtual display.
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' })
  child.on('exit', (code) => process.exit(code ?? 1))
} else {
  await main()
}
