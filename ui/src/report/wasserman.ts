// The nine-panel plot of an exercise test: 15-s rolling means of the breaths
// and the nine panels' series (Wasserman layout).

export interface WassermanReading {
  second: number
  vo2MlMin: number | null
  vco2MlMin: number | null
  veStpd: number | null
  heartRateBpm: number | null
  breathVolumeMl: number | null
  oxygenPct: number | null
  carbonDioxidePct: number | null
  endTidalO2Pct: number | null
  endTidalCo2Pct: number | null
}

export interface PlotPoint {
  t: number
  vo2: number | null
  vco2: number | null
  ve: number | null
  rer: number | null
  hr: number | null
  vt: number | null
  o2: number | null
  co2: number | null
}

export interface PanelSeries {
  name: string
  nameKey?: string
  color: string
  values: [number, number][]
}

export interface PanelAxis {
  series: PanelSeries[]
}

export interface Panel {
  n: number
  id: string
  xLabel: string
  style: 'line' | 'dots'
  includesZero: boolean
  left: PanelAxis
  right?: PanelAxis
}

export const PANEL_COLORS = {
  vo2: 'var(--color-metric-vo2, #0a84ff)',
  vco2: 'var(--color-metric-vco2, #ff9f0a)',
  hr: 'var(--color-metric-hr, #ff375f)',
  rer: 'var(--color-metric-rer, #bf5af2)',
  ve: 'var(--color-metric-ve-vo2, #40c8e0)',
  veVco2: 'var(--color-metric-ve-vco2, #30d158)',
  vt: 'var(--color-metric-ve-vco2, #30d158)',
} as const

const HALF_WINDOW_S = 7.5

const usable = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0

/** Rolling 15-s means (both ends included) over the breaths with VO2 and VCO2
 *  above 0; each mean takes only values present, finite and above 0. */
export function wassermanSeries(readings: readonly WassermanReading[]): PlotPoint[] {
  const kept = readings.filter((r) => Number.isFinite(r.second) && usable(r.vo2MlMin) && usable(r.vco2MlMin)).sort((a, b) => a.second - b.second)
  const endTidal = kept.some((r) => typeof r.endTidalCo2Pct === 'number' && Number.isFinite(r.endTidalCo2Pct))
  const keys = ['vo2MlMin', 'vco2MlMin', 'veStpd', 'heartRateBpm', 'breathVolumeMl', endTidal ? 'endTidalO2Pct' : 'oxygenPct', endTidal ? 'endTidalCo2Pct' : 'carbonDioxidePct'] as const
  const n = kept.length
  const width = keys.length
  // The usable values in one flat array, breath after breath (NaN where a value is not usable),
  // so the window's running sums and counts walk plain numbers.
  const values = new Float64Array(n * width)
  for (let k = 0; k < width; k++) {
    const key = keys[k]
    for (let i = 0; i < n; i++) {
      const v = kept[i][key]
      values[i * width + k] = usable(v) ? v : Number.NaN
    }
  }
  const sums = new Float64Array(width)
  const counts = new Int32Array(width)
  const change = (i: number, sign: 1 | -1) => {
    const at = i * width
    for (let k = 0; k < width; k++) {
      const v = values[at + k]
      if (v === v) {
        sums[k] += sign * v
        counts[k] += sign
      }
    }
  }
  const meanOf = (k: number) => (counts[k] > 0 ? sums[k] / counts[k] : null)
  const out: PlotPoint[] = new Array(n)
  let lo = 0
  let hi = 0
  for (let i = 0; i < n; i++) {
    const second = kept[i].second
    while (hi < n && kept[hi].second <= second + HALF_WINDOW_S) change(hi++, 1)
    while (kept[lo].second < second - HALF_WINDOW_S) change(lo++, -1)
    const vo2 = nullableDiv(meanOf(0), 1000)
    const vco2 = nullableDiv(meanOf(1), 1000)
    out[i] = {
      t: second / 60,
      vo2,
      vco2,
      ve: meanOf(2),
      rer: vo2 && vco2 ? vco2 / vo2 : null,
      hr: meanOf(3),
      vt: nullableDiv(meanOf(4), 1000),
      o2: meanOf(5),
      co2: meanOf(6),
    }
  }
  return out
}

const nullableDiv = (v: number | null, by: number) => (v === null ? null : v / by)

function series(points: readonly PlotPoint[], x: (p: PlotPoint) => number | null, y: (p: PlotPoint) => number | null, sortByX: boolean): [number, number][] {
  const pairs: [number, number][] = []
  for (const p of points) {
    const a = x(p)
    const b = y(p)
    if (a !== null && b !== null && Number.isFinite(a) && Number.isFinite(b)) pairs.push([a, b])
  }
  return sortByX ? pairs.sort((m, n) => m[0] - n[0]) : pairs
}

const div = (a: number | null, b: number | null) => (a && b ? a / b : null)

/** The nine panels over the breaths. */
export function wassermanPanels(readings: readonly WassermanReading[]): Panel[] {
  const points = wassermanSeries(readings)
  const endTidal = readings.some((r) => usable(r.vo2MlMin) && usable(r.vco2MlMin) && typeof r.endTidalCo2Pct === 'number' && Number.isFinite(r.endTidalCo2Pct))
  const time = (p: PlotPoint) => p.t
  const line = (y: (p: PlotPoint) => number | null) => series(points, time, y, false)
  const dots = (x: (p: PlotPoint) => number | null, y: (p: PlotPoint) => number | null) => series(points, x, y, true)
  const C = PANEL_COLORS
  return [
    { n: 1, id: 've', xLabel: 'min', style: 'line', includesZero: true, left: { series: [{ name: 'VE', color: C.ve, values: line((p) => p.ve) }] } },
    {
      n: 2, id: 'hr_o2pulse', xLabel: 'min', style: 'line', includesZero: false,
      left: { series: [{ name: 'HR', nameKey: 'wasserman.series.hr', color: C.hr, values: line((p) => p.hr) }] },
      right: { series: [{ name: 'O₂ pulse', nameKey: 'wasserman.series.o2_pulse', color: C.rer, values: line((p) => (p.vo2 !== null && p.hr ? (p.vo2 * 1000) / p.hr : null)) }] },
    },
    {
      n: 3, id: 'vo2_vco2', xLabel: 'min', style: 'line', includesZero: true,
      left: { series: [{ name: 'VO₂', color: C.vo2, values: line((p) => p.vo2) }, { name: 'VCO₂', color: C.vco2, values: line((p) => p.vco2) }] },
    },
    { n: 4, id: 've_vco2', xLabel: 'VCO₂ (L/min)', style: 'dots', includesZero: true, left: { series: [{ name: 'VE', color: C.ve, values: dots((p) => p.vco2, (p) => p.ve) }] } },
    {
      n: 5, id: 'v_slope', xLabel: 'VO₂ (L/min)', style: 'dots', includesZero: true,
      left: { series: [{ name: 'VCO₂', color: C.vco2, values: dots((p) => p.vo2, (p) => p.vco2) }] },
      right: { series: [{ name: 'HR', nameKey: 'wasserman.series.hr', color: C.hr, values: dots((p) => p.vo2, (p) => p.hr) }] },
    },
    {
      n: 6, id: 'vent_eq', xLabel: 'min', style: 'line', includesZero: false,
      left: { series: [{ name: 'VE/VO₂', color: C.ve, values: line((p) => div(p.ve, p.vo2)) }, { name: 'VE/VCO₂', color: C.veVco2, values: line((p) => div(p.ve, p.vco2)) }] },
    },
    { n: 7, id: 'vt_ve', xLabel: 'VE (L/min)', style: 'dots', includesZero: true, left: { series: [{ name: 'VT', color: C.vt, values: dots((p) => p.ve, (p) => p.vt) }] } },
    { n: 8, id: 'rer', xLabel: 'min', style: 'line', includesZero: false, left: { series: [{ name: 'RER', color: C.rer, values: line((p) => p.rer) }] } },
    {
      n: 9, id: endTidal ? 'pet' : 'fe', xLabel: 'min', style: 'line', includesZero: false,
      left: { series: [{ name: endTidal ? 'PetO₂' : 'FeO₂', color: C.vo2, values: line((p) => p.o2) }] },
      right: { series: [{ name: endTidal ? 'PetCO₂' : 'FeCO₂', color: C.vco2, values: line((p) => p.co2) }] },
    },
  ]
}

const panelsKept = new WeakMap<readonly WassermanReading[], Panel[]>()

/** wassermanPanels of a list that is never changed in place, made once and
 *  kept with the list (the report makes them ahead, while it is idle). */
export function wassermanPanelsOf(readings: readonly WassermanReading[]): Panel[] {
  let panels = panelsKept.get(readings)
  if (!panels) {
    panels = wassermanPanels(readings)
    panelsKept.set(readings, panels)
  }
  return panels
}
