// The live metric panel and the combined chart in the program's own window,
// over a three-hour session (10,800 breaths), beside the 16.7 ms frame.
//
//   node bench/window/live_tiles.mjs [PROGRAM] [--breaths N] [--repetitions N] [--chart-only | --trend-only]
//
// Builds ui/bench/windowEntry.ts into one script (build/bench-live-tiles),
// starts PROGRAM (default build/ventalora; under Xvfb when there is no
// display) in a fresh home folder, runs the script in its page over the
// DevTools protocol and prints
//
//   time window_panel_breath_first_100 MS ms budget 16.7 ms (SHARE %, VERDICT)
//   time window_panel_breath_last_100_of_N ...   (window_chart_* with --chart-only, window_trend_* with --trend-only)
//   time window_chart_full_N ...      (the first frame over a session not seen yet)
//   time window_chart_redraw_N ...    (the whole session drawn at once)
//
// (see bench/README.md). No library does this work: no ratio line.
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { againUnderXvfb, args, option, programPath, root } from './command_line.mjs'

const breaths = option('--breaths', 10_800)
const repetitions = option('--repetitions', 5)
const BUDGET = 1000 / 60

againUnderXvfb()

function line(name, ms) {
  const share = ms / BUDGET
  const verdict = share <= 0.25 ? 'within a quarter' : share <= 1 ? 'within one frame' : 'OVER ONE FRAME'
  console.log(`time ${name} ${ms.toFixed(3)} ms budget ${BUDGET.toFixed(1)} ms (${(share * 100).toFixed(1)} %, ${verdict})`)
}

execFileSync('npx', ['vite', 'build', '--config', 'bench/window.vite.config.ts', '--logLevel', 'warn'], { cwd: join(root, 'ui'), stdio: 'inherit' })
const script = readFileSync(join(root, 'build', 'bench-live-tiles', 'live-tiles.js'), 'utf8')

process.env.VENTALORA_BIN = programPath
const { Program } = await import('../../e2e/lib/program.mjs')
const program = await new Program().start()
try {
  await program.evaluate(`${script};true`)
  const what = args.includes('--chart-only') ? 'chart' : args.includes('--trend-only') ? 'trend' : 'panel'
  const result = await program.evaluate(`window.liveTilesBench(${breaths}, ${repetitions}, '${what}')`)
  const prefix = `window_${what}`
  line(`${prefix}_breath_first_100`, result.breath_first_100)
  line(`${prefix}_breath_last_100_of_${breaths}`, result.breath_last_100)
  line(`window_chart_full_${breaths}`, result.chart_full)
  line(`window_chart_redraw_${breaths}`, result.chart_redraw)
} finally {
  await program.stop()
}
