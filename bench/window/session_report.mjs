// Opening the report of a three-hour session in the program's own window:
// 10,800 readings (one a second) and 324,000 raw samples stored, the time
// from the navigation to the drawn plots.
//
//   node bench/window/session_report.mjs [PROGRAM] [--repetitions N] [--hours H]
//
// Starts PROGRAM (default build/ventalora; under Xvfb when there is no
// display) in a fresh home folder, stores the session with
// e2e/lib/long_session.py, and per repetition opens the report from its row
// in the session list and prints
//
//   time window_report_chart_N MS ms budget 300 ms (SHARE %, VERDICT)
//        the click on the row until the Results tab's chart shows every breath
//   time window_report_nine_panel_N MS ms budget 300 ms (...)
//        the click until the nine-panel plot is drawn (the Results tab,
//        then the "9-Panel" tab chosen as soon as the report is there)
//
// (medians over the repetitions; see bench/README.md). No library does this
// work: no ratio line.
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { againUnderXvfb, option, programPath, root } from './command_line.mjs'

const repetitions = option('--repetitions', 5)
const hours = option('--hours', 3)
const BUDGET = 300

againUnderXvfb()

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

function line(name, ms) {
  const share = ms / BUDGET
  const verdict = share <= 1 ? 'within budget' : 'OVER BUDGET'
  console.log(`time ${name} ${ms.toFixed(1)} ms budget ${BUDGET} ms (${(share * 100).toFixed(1)} %, ${verdict})`)
}

// Runs in the page: opens the report from its row in the session list and resolves with the times at
// which the chart and (when `nine`) the nine-panel plot stood drawn.
const MEASURE = (sessionId, nine) => `new Promise((resolve, reject) => {
  const q = (s) => document.querySelector(s)
  const started = performance.now()
  let chartAt = null
  let lastPoints = null
  let steady = 0
  const give = setTimeout(() => reject(new Error('the report was not drawn within 30 s')), 30000)
  const frame = () => {
    const series = q('[data-testid="chart-series"]')
    if (chartAt === null && series) {
      // The chart draws a long history over a few frames: done when its line stays the same.
      const points = [...document.querySelectorAll('[data-testid="chart-series"] polyline')].map((p) => p.getAttribute('points').length).join(',')
      steady = points === lastPoints ? steady + 1 : 0
      lastPoints = points
      if (steady >= 2) {
        chartAt = performance.now() - started
        if (${nine}) q('[data-tab="nine"]').click()
        else return done()
      }
    }
    if (chartAt !== null && q('[data-panel="v_slope"] [data-testid="panel-dots"]')) return done()
    requestAnimationFrame(frame)
  }
  const done = () => requestAnimationFrame(() => setTimeout(() => {
    clearTimeout(give)
    resolve({ chart: chartAt, nine: performance.now() - started })
  }))
  q('[data-session-id="' + ${JSON.stringify(sessionId)} + '"]').click()
  requestAnimationFrame(frame)
})`

process.env.VENTALORA_BIN = programPath
const { Program } = await import('../../e2e/lib/program.mjs')
const { acceptTerms, waitFor } = await import('../../e2e/lib/page.mjs')
const { ok } = await import('../../e2e/lib/recording.mjs')
const program = await new Program().start()
try {
  await acceptTerms(program)
  const invoke = (name, a) => ok(program, name, a)
  const person = JSON.parse(await invoke('create_person', { name: 'Bench' }))
  await invoke('set_active_person', { personId: person.id })
  const stored = JSON.parse(
    execFileSync('python3', [join(root, 'e2e', 'lib', 'long_session.py'), join(program.appDataDir, 'ventalora.db'), person.id, String(hours), '1'], { encoding: 'utf8' }),
  )
  const chart = []
  const nine = []
  for (let i = 0; i < repetitions; i++) {
    await program.evaluate(`document.querySelector('[data-nav="/sessions"]').click(); true`)
    await waitFor(program, `[data-session-id="${stored.sessionId}"]`, 'the session list')
    const result = await program.evaluate(MEASURE(stored.sessionId, true))
    chart.push(result.chart)
    nine.push(result.nine)
  }
  line(`window_report_chart_${stored.readings}`, median(chart))
  line(`window_report_nine_panel_${stored.readings}`, median(nine))
} finally {
  await program.stop()
}
