// What the window costs while nothing happens: the processor time of the
// program and its engine processes with the dashboard idle, and during a demo
// recording, against their budgets.
//
//   node bench/window/idle_cpu.mjs [PROGRAM] [--seconds 60] [--repetitions 3] [--settle 15] [--memory [--memory-minutes 10]] [--still]
//
// Starts PROGRAM (default build/ventalora; under Xvfb when there is no
// display) in a fresh home folder with the demo devices on, accepts the terms,
// creates a person and opens the dashboard (no analyser connected: the
// "Scanning for devices…" indicator is shown). Idle: per repetition the page
// is loaded again at the dashboard, left alone for --settle seconds, then
// measured for --seconds. Recording: the demo analyser, strap and power meter
// are connected from their cards, a ramp is started from the start dialog and
// recorded; after --settle seconds each repetition measures --seconds of it.
// It prints one line per repetition and then, for each figure, the median
// against its budget (percent of one core), exiting 1 when one is over:
//
//   idle_cpu_percent MEDIAN budget 2
//   recording_cpu_percent MEDIAN budget 10
//
// The processor time is user plus system time from /proc, summed over the
// program's process and all its descendants (the engine's zygote, renderer
// and utility processes), children that ended counted through their parent.
// Nothing is asked of the page while a window is measured.
//
// --still switches every CSS animation and transition of the page off (a
// style sheet added to each document), for comparison.
//
// --memory adds a check of memory growth on the idle dashboard: the resident
// memory of the process tree (and of the program's own process) at the start
// and at the end of --memory-minutes, printed, without a budget.
// (see bench/README.md)
import { readFileSync, readdirSync } from 'node:fs'
import { loadavg } from 'node:os'
import { resolve } from 'node:path'
import { againUnderXvfb, args, option, programPath, root } from './command_line.mjs'

const seconds = option('--seconds', 60)
const repetitions = option('--repetitions', 3)
const settle = option('--settle', 15)
const memory = args.includes('--memory')
const memoryMinutes = option('--memory-minutes', 10)
const still = args.includes('--still')
const BUDGETS = { idle_cpu_percent: 2, recording_cpu_percent: 10 }
// Clock ticks per second of /proc's times (`getconf CLK_TCK`, 100 on Linux).
const TICKS = 100

againUnderXvfb('1280x900x24')

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** Every process now: its parent, processor ticks (own and ended children's) and resident pages. */
function processes() {
  const all = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      // The fields after the command name, which may hold spaces and parentheses: state is [0].
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      all.set(Number(entry), {
        ppid: Number(f[1]),
        ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]),
        rssPages: Number(f[21]),
      })
    } catch {}
  }
  return all
}

/** The program's process and its descendants, each with its figures. */
function tree(rootPid) {
  const all = processes()
  const inTree = (pid) => {
    for (let p = pid; p !== undefined && p > 1; p = all.get(p)?.ppid) if (p === rootPid) return true
    return false
  }
  return new Map([...all].filter(([pid]) => inTree(pid)))
}

const sumTicks = (t) => [...t.values()].reduce((s, p) => s + p.ticks, 0)

/** Percent of one core used by the tree over the next `s` seconds, the program's own share apart. */
async function cpuOver(rootPid, s) {
  const before = tree(rootPid)
  const start = process.hrtime.bigint()
  await sleep(s * 1000)
  const after = tree(rootPid)
  const wall = Number(process.hrtime.bigint() - start) / 1e9
  const percent = (ticks) => ((ticks / TICKS / wall) * 100)
  const own = (after.get(rootPid)?.ticks ?? 0) - (before.get(rootPid)?.ticks ?? 0)
  return { total: percent(sumTicks(after) - sumTicks(before)), program: percent(own), processes: after.size }
}

const PAGE_MIB = 4096 / 2 ** 20
function residentMib(rootPid) {
  const t = tree(rootPid)
  return { tree: [...t.values()].reduce((s, p) => s + p.rssPages, 0) * PAGE_MIB, program: (t.get(rootPid)?.rssPages ?? 0) * PAGE_MIB }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ')

process.env.VENTALORA_BIN = programPath
const { Program } = await import(resolve(root, 'e2e/lib/program.mjs'))
const { acceptTerms, click, waitFor, waitForText } = await import(resolve(root, 'e2e/lib/page.mjs'))
const { connectDemo, reloadToDashboard } = await import(resolve(root, 'e2e/lib/dashboard.mjs'))
const { ok } = await import(resolve(root, 'e2e/lib/recording.mjs'))

console.log(`load average at start ${load()}`)
const figures = {}
const program = await new Program().start()
try {
  const pid = program.child.pid
  const drawn = program.log.match(/Window drawn [^\n]*/)
  if (drawn) console.log(drawn[0])
  if (still) {
    await program.cdp.Page.enable()
    await program.cdp.Page.addScriptToEvaluateOnNewDocument({
      source: `addEventListener('DOMContentLoaded', () => {
        const style = document.createElement('style')
        style.textContent = '*, *::before, *::after { animation: none !important; transition: none !important }'
        document.head.append(style)
      })`,
    })
  }
  const person = JSON.parse(
    await ok(program, 'create_person', { name: 'Idle Rider', weightKg: 70, ftpWatts: 250, primarySport: 'cycling', units: 'metric' }),
  )
  await ok(program, 'set_active_person', { personId: person.id })
  await acceptTerms(program)

  const idle = []
  for (let i = 0; i < repetitions; i++) {
    await reloadToDashboard(program)
    await waitFor(program, '[data-testid="scanning"]', 'the scanning indicator')
    await sleep(settle * 1000)
    const m = await cpuOver(pid, seconds)
    idle.push(m.total)
    console.log(`idle ${i + 1}: ${m.total.toFixed(2)} % (program ${m.program.toFixed(2)} %, ${m.processes} processes)`)
  }
  figures.idle_cpu_percent = median(idle)

  if (memory) {
    await reloadToDashboard(program)
    await waitFor(program, '[data-testid="scanning"]', 'the scanning indicator')
    await sleep(settle * 1000)
    const start = residentMib(pid)
    await sleep(memoryMinutes * 60_000)
    const end = residentMib(pid)
    console.log(`memory idle_rss_mib over ${memoryMinutes} min: tree start ${start.tree.toFixed(1)} end ${end.tree.toFixed(1)} growth ${(end.tree - start.tree).toFixed(1)}; program start ${start.program.toFixed(1)} end ${end.program.toFixed(1)} growth ${(end.program - start.program).toFixed(1)}`)
  }

  // A demo recording from the dashboard, as a user starts one.
  await reloadToDashboard(program)
  await connectDemo(program, 'spiro', 'demo-spiro')
  await waitFor(program, '[data-testid="start-session"]', 'Start Session')
  await connectDemo(program, 'hr', 'demo-hr')
  await connectDemo(program, 'power', 'demo-power')
  await click(program, '[data-testid="start-session"]')
  await click(program, '[data-activity="cycling"]')
  await click(program, '[data-protocol="vo2max_ramp"]')
  await click(program, '[data-testid="start-confirm"]')
  await waitForText(program, '[data-testid="bar-phase"]', 'Preview')
  await click(program, '[data-testid="start-recording"]')
  // Within the first minute the warm-up dialog asks first.
  await program.waitForPage(
    `document.querySelector('[data-testid="warmup-dialog"]') !== null || document.querySelector('[data-testid="bar-phase"]')?.textContent.trim() === 'Recording'`,
    'the warm-up dialog or the recording',
  )
  await program.evaluate(`document.querySelector('[data-testid="warmup-start"]')?.click(); true`)
  await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
  await sleep(settle * 1000)
  const recording = []
  for (let i = 0; i < repetitions; i++) {
    const m = await cpuOver(pid, seconds)
    recording.push(m.total)
    console.log(`recording ${i + 1}: ${m.total.toFixed(2)} % (program ${m.program.toFixed(2)} %, ${m.processes} processes)`)
  }
  figures.recording_cpu_percent = median(recording)
  // Still recording at the end: nothing above stopped it unnoticed.
  await waitForText(program, '[data-testid="bar-phase"]', 'Recording')
} finally {
  await program.stop()
}

console.log(`load average at end ${load()}`)
let over = false
for (const [name, value] of Object.entries(figures)) {
  const budget = BUDGETS[name]
  if (value > budget) over = true
  console.log(`${name} ${value.toFixed(1)} budget ${budget}${value > budget ? ' OVER' : ''}`)
}
if (over) process.exitCode = 1
