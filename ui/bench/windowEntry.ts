// The live tiles and the combined chart measured inside the program's own
// window (bench/window/live_tiles.mjs builds this file into one script and
// runs it in the page). Mounts the panel (or the chart alone) over a growing
// three-hour session in a layer over the page, and answers medians in
// milliseconds:
// - breath_first_100, breath_last_100: per breath, from the history's growth
//   through the patched page to its style and layout (read back at once), of
//   the panel, the chart alone or the open trend alone (the VE/VO₂ trend);
// - chart_full: the chart mounted over the whole session, which it takes in
//   over several frames: its first frame, through style and layout;
// - chart_redraw: the chart mounted over the whole session already taken in
//   (every breath drawn, reduced to the plot's pixel columns): its first
//   frame, through style and layout.
import { createApp, h, nextTick, reactive } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { i18n } from '../src/ground/locale'
import { routes } from '../src/router/routes'
import CombinedChart from '../src/live/chart/CombinedChart.vue'
import type { HistoryPoint } from '../src/live/historyPoint'
import MetricsPanel from '../src/live/tiles/MetricsPanel.vue'
import MetricTrend from '../src/live/tiles/MetricTrend.vue'
import { TrendModel } from '../src/live/tiles/trendModel'
import { chartTakenIn, liveOf, session } from './session'

const SAMPLE = 100
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const frame = () => new Promise<number>((r) => requestAnimationFrame(r))

function layer(): HTMLElement {
  const el = document.createElement('div')
  el.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#fff;padding:24px;width:1100px'
  document.body.appendChild(el)
  return el
}

async function panel(all: HistoryPoint[], what: string) {
  const history: HistoryPoint[] = []
  const state = reactive({ live: liveOf(all[0]), version: 0 })
  const root = layer()
  const router = createRouter({ history: createMemoryHistory(), routes })
  const trend = new TrendModel()
  const trendPlot = () => {
    void state.version
    trend.sync('VE/VO₂', history)
    return h(MetricTrend, { label: 'VE/VO₂', unit: '', decimals: 1, plot: trend.plot({ weightKg: 75, pressureHpa: null }) })
  }
  const app = createApp({
    render: () =>
      what === 'chart'
        ? h(CombinedChart, { history, historyVersion: state.version })
        : what === 'trend'
          ? trendPlot()
          : h(MetricsPanel, { live: state.live, history, historyVersion: state.version, weightKg: 75 }),
  })
  app.use(router).use(i18n).mount(root)
  const grow = async (to: number) => {
    const start = performance.now()
    while (history.length < to) history.push(all[history.length])
    state.live = liveOf(history[history.length - 1])
    state.version++
    await nextTick()
    void root.offsetHeight
    return performance.now() - start
  }
  await grow(20)
  if (what === 'panel') {
    ;(root.querySelector('[data-testid="advanced-switch"]') as HTMLInputElement).click()
    await nextTick()
    ;(root.querySelector('[data-tile="VE/VO₂"]') as HTMLElement).click()
    await nextTick()
  }
  const first: number[] = []
  for (let i = 20; i < 20 + SAMPLE; i++) {
    first.push(await grow(i + 1))
    await frame()
  }
  await grow(all.length - SAMPLE)
  await frame()
  const last: number[] = []
  for (let i = all.length - SAMPLE; i < all.length; i++) {
    last.push(await grow(i + 1))
    await frame()
  }
  app.unmount()
  root.remove()
  return { breath_first_100: median(first), breath_last_100: median(last) }
}

async function chartFull(all: HistoryPoint[], takenIn = false) {
  const history = all.slice()
  if (takenIn) chartTakenIn(history)
  const root = layer()
  await frame()
  const start = performance.now()
  const app = createApp({ render: () => h(CombinedChart, { history, historyVersion: 1 }) })
  app.use(i18n).mount(root)
  await nextTick()
  void root.offsetHeight
  const time = performance.now() - start
  app.unmount()
  root.remove()
  return time
}

async function run(breaths: number, repetitions: number, what = 'panel') {
  const all = session(breaths)
  const runs = []
  const full = []
  const redraw = []
  for (let r = 0; r < repetitions; r++) {
    runs.push(await panel(all, what))
    full.push(await chartFull(all))
    redraw.push(await chartFull(all, true))
  }
  return {
    breath_first_100: median(runs.map((x) => x.breath_first_100)),
    breath_last_100: median(runs.map((x) => x.breath_last_100)),
    chart_full: median(full),
    chart_redraw: median(redraw),
  }
}

;(window as unknown as { liveTilesBench: typeof run }).liveTilesBench = run
