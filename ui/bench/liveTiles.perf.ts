// The live tiles and the combined chart over a three-hour session (10,800
// breaths), beside the 16.7 ms frame budget of a 60 Hz window.
//
//   cd ui && npx vitest run --config bench/vitest.config.ts
//   BREATHS=10800 REPETITIONS=7 (the defaults) from the environment
//
// A breath a second, with heart rate, power and end-tidal gas. Measured:
// - breath_update: per breath, the computations of the panel and the chart
//   (statistics, the main tiles and the seven groups, one open trend, the
//   chart's series and axes) for breaths 1-100 and for the last 100;
// - breath_panel: per breath, the mounted panel with the groups, one trend
//   and the chart, from the history's growth to the patched page (jsdom), for
//   breaths 1-100 and for the last 100;
// - chart_breath: per breath, the chart alone, mounted and patched, for
//   breaths 1-100 and for the last 100 of the session;
// - chart_full: the whole chart drawn from a full history it has not seen (a
//   report's replay): the chart takes it in over several frames; the slowest
//   frame's computations, the first frame mounted, and, for comparison, the
//   computations of all of it at once; and the full redraw: a chart mounted
//   over the whole session already taken in (its lines reduced to the plot's
//   784 pixel columns), its first frame.
// Each line: `time NAME MEDIAN_MS ms budget 16.7 ms (SHARE)`, the median over
// REPETITIONS runs. No library does this work, so there is no ratio line.
// jsdom stands in for the page: the browser's own layout and painting of the
// SVG come on top (see bench/README.md).
import { it } from 'vitest'
import { createApp, h, nextTick, reactive } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../src/ground/locale'
import { routes } from '../src/router/routes'
import { BREATHS_PER_FRAME, ChartModel } from '../src/live/chart/chartModel'
import CombinedChart from '../src/live/chart/CombinedChart.vue'
import type { HistoryPoint, LiveValues } from '../src/live/historyPoint'
import { HistoryStats } from '../src/live/tiles/historyStats'
import MetricsPanel from '../src/live/tiles/MetricsPanel.vue'
import { mainTiles, tileGroups } from '../src/live/tiles/tiles'
import { TrendModel } from '../src/live/tiles/trendModel'
import { chartTakenIn, liveOf, session } from './session'

const BREATHS = Number(process.env.BREATHS ?? 10_800)
const REPETITIONS = Number(process.env.REPETITIONS ?? 7)
const BUDGET = 1000 / 60
const SAMPLE = 100
const TREND_TILE = 'VE/VO₂'
const VISIBLE = new Set(['vo2', 'vco2', 'veVo2', 'veVco2', 'hr'])

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const all = session(BREATHS)

// The panel looks each message up once per language; so does this.
const texts = new Map<string, string>()
const t = (key: string, params?: Record<string, unknown>) => {
  const id = params ? `${key}\u0000${JSON.stringify(params)}` : key
  let text = texts.get(id)
  if (text === undefined) texts.set(id, (text = i18n.global.t(key, params ?? {})))
  return text
}

function computations(): { first: number; last: number } {
  const stats = new HistoryStats()
  const trend = new TrendModel()
  const chart = new ChartModel()
  const history: HistoryPoint[] = []
  const times: number[] = []
  for (let i = 0; i < all.length; i++) {
    const start = performance.now()
    history.push(all[i])
    stats.sync(history)
    const input = { live: liveOf(all[i]), history, stats, weightKg: 75, stage: null, ergActive: false, deviation: null }
    mainTiles(input, t)
    tileGroups(input, t)
    trend.sync(TREND_TILE, history)
    trend.plot({ weightKg: 75, pressureHpa: 1000 })
    chart.sync(history)
    chart.view(VISIBLE, true, [])
    times.push(performance.now() - start)
  }
  return { first: median(times.slice(0, SAMPLE)), last: median(times.slice(-SAMPLE)) }
}

interface Mounted {
  root: HTMLElement
  grow: (to: number) => Promise<number>
  unmount: () => void
}

/** A component over a history that grows; `grow(n)` adds breaths up to n and times the patch. */
function mountOver(render: (history: HistoryPoint[], state: { live: LiveValues; version: number }) => ReturnType<typeof h>): Mounted {
  const history: HistoryPoint[] = []
  const state = reactive({ live: liveOf(all[0]), version: 0 })
  const router = createRouter({ history: createMemoryHistory(), routes })
  const root = document.createElement('div')
  document.body.appendChild(root)
  const app = createApp({ render: () => render(history, state) })
  app.use(router).use(i18n).mount(root)
  return {
    root,
    async grow(to: number) {
      const start = performance.now()
      while (history.length < to) history.push(all[history.length])
      state.live = liveOf(history[history.length - 1])
      state.version++
      await nextTick()
      return performance.now() - start
    },
    unmount() {
      app.unmount()
      root.remove()
    },
  }
}

async function timedBreaths(m: Mounted, from: number): Promise<number> {
  const times: number[] = []
  for (let i = from; i < from + SAMPLE; i++) times.push(await m.grow(i + 1))
  return median(times)
}

async function panel(): Promise<{ first: number; last: number }> {
  const m = mountOver((history, state) => h(MetricsPanel, { live: state.live, history, historyVersion: state.version, weightKg: 75 }))
  await m.grow(20)
  ;(m.root.querySelector('[data-testid="advanced-switch"]') as HTMLInputElement).click()
  await nextTick()
  ;(m.root.querySelector(`[data-tile="${TREND_TILE}"]`) as HTMLElement).click()
  await nextTick()
  const first = await timedBreaths(m, 20)
  await m.grow(all.length - SAMPLE)
  const last = await timedBreaths(m, all.length - SAMPLE)
  m.unmount()
  return { first, last }
}

async function chartPerBreath(): Promise<{ first: number; last: number }> {
  const m = mountOver((history, state) => h(CombinedChart, { history, historyVersion: state.version }))
  await m.grow(1)
  const first = await timedBreaths(m, 1)
  await m.grow(all.length - SAMPLE)
  const last = await timedBreaths(m, all.length - SAMPLE)
  m.unmount()
  return { first, last }
}

async function mountedFirstFrame(history: HistoryPoint[]): Promise<number> {
  const root = document.createElement('div')
  document.body.appendChild(root)
  const start = performance.now()
  const app = createApp({ render: () => h(CombinedChart, { history, historyVersion: 1 }) })
  app.use(i18n).mount(root)
  await nextTick()
  const time = performance.now() - start
  app.unmount()
  root.remove()
  return time
}

async function chartFull(): Promise<{ slice: number; whole: number; firstFrame: number; redraw: number }> {
  // The computations taken in frame by frame, as the chart does (the slowest
  // slice), and all at once.
  const sliced = new ChartModel()
  let slice = 0
  for (let done = false; !done; ) {
    const start = performance.now()
    done = sliced.sync(all, BREATHS_PER_FRAME)
    sliced.view(VISIBLE, true, [])
    slice = Math.max(slice, performance.now() - start)
  }
  let start = performance.now()
  const chart = new ChartModel()
  chart.sync(all)
  chart.view(VISIBLE, true, [])
  const whole = performance.now() - start
  // Mounted over a history it has not seen (models are kept per history array): its first frame.
  const firstFrame = await mountedFirstFrame(all.slice())
  // Mounted over a history whose model has taken in every breath: the whole chart drawn at once.
  const history = all.slice()
  chartTakenIn(history)
  const redraw = await mountedFirstFrame(history)
  return { slice, whole, firstFrame, redraw }
}

function line(name: string, ms: number) {
  const share = ms / BUDGET
  const verdict = share <= 0.25 ? 'within a quarter' : share <= 1 ? 'within one frame' : 'OVER ONE FRAME'
  process.stdout.write(`time ${name} ${ms.toFixed(3)} ms budget ${BUDGET.toFixed(1)} ms (${(share * 100).toFixed(1)} %, ${verdict})\n`)
}

it('live tiles and chart over a long session', async () => {
  const updates: { first: number; last: number }[] = []
  const panels: { first: number; last: number }[] = []
  const charts: { first: number; last: number }[] = []
  const fulls: { slice: number; whole: number; firstFrame: number; redraw: number }[] = []
  for (let r = 0; r < REPETITIONS; r++) {
    updates.push(computations())
    panels.push(await panel())
    charts.push(await chartPerBreath())
    fulls.push(await chartFull())
  }
  line('breath_update_first_100', median(updates.map((x) => x.first)))
  line(`breath_update_last_100_of_${BREATHS}`, median(updates.map((x) => x.last)))
  line('breath_panel_first_100', median(panels.map((x) => x.first)))
  line(`breath_panel_last_100_of_${BREATHS}`, median(panels.map((x) => x.last)))
  line('chart_breath_first_100', median(charts.map((x) => x.first)))
  line(`chart_breath_last_100_of_${BREATHS}`, median(charts.map((x) => x.last)))
  line(`chart_full_${BREATHS}_redraw_mounted`, median(fulls.map((x) => x.redraw)))
  line(`chart_full_${BREATHS}_slowest_frame_computations`, median(fulls.map((x) => x.slice)))
  line(`chart_full_${BREATHS}_first_frame_mounted`, median(fulls.map((x) => x.firstFrame)))
  line(`chart_full_${BREATHS}_at_once_computations`, median(fulls.map((x) => x.whole)))
})
