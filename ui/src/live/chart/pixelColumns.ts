// A series drawn with no more points than the plot has pixel columns. The
// time axis is cut into columns of equal width from the first breath on; a
// column keeps its first, lowest, highest and last breath (in time order), so
// a line through the kept points reaches every extreme that a line through
// every breath reaches. The column width is a power of two in seconds, at
// least one pixel column wide: when the session outgrows the columns, the
// width doubles and neighbouring columns merge. A new breath therefore
// changes only the last column, whatever the length of the session.
import { CHART } from './geometry'

/** Pixel columns of the plot when the chart has not been measured (900 px wide). */
export const DEFAULT_COLUMNS = CHART.right - CHART.left

/** The plot's pixel columns for the chart element's width in CSS pixels. */
export function plotColumns(width: number, pixelRatio = 1): number {
  if (!(width > 0)) return DEFAULT_COLUMNS
  const ratio = pixelRatio > 0 ? pixelRatio : 1
  return Math.max(1, Math.round((width * ratio * (CHART.right - CHART.left)) / CHART.width))
}

/** One column: its number and its first, lowest, highest and last breath (index and value). */
export interface Column {
  key: number
  firstIndex: number
  firstValue: number
  lowIndex: number
  lowValue: number
  highIndex: number
  highValue: number
  lastIndex: number
  lastValue: number
}

export function newColumn(key: number, index: number, value: number): Column {
  return { key, firstIndex: index, firstValue: value, lowIndex: index, lowValue: value, highIndex: index, highValue: value, lastIndex: index, lastValue: value }
}

/** Adds a later breath to a column; of equal extremes the earliest stays. */
export function addToColumn(c: Column, index: number, value: number): void {
  if (value < c.lowValue) {
    c.lowIndex = index
    c.lowValue = value
  }
  if (value > c.highValue) {
    c.highIndex = index
    c.highValue = value
  }
  c.lastIndex = index
  c.lastValue = value
}

/** The column of two neighbours, `a` the earlier. */
function merged(a: Column, b: Column, key: number): Column {
  const low = b.lowValue < a.lowValue ? b : a
  const high = b.highValue > a.highValue ? b : a
  return {
    key,
    firstIndex: a.firstIndex,
    firstValue: a.firstValue,
    lowIndex: low.lowIndex,
    lowValue: low.lowValue,
    highIndex: high.highIndex,
    highValue: high.highValue,
    lastIndex: b.lastIndex,
    lastValue: b.lastValue,
  }
}

/** The kept breaths of a column in time order, each once: [index, value] pairs. */
export function columnPoints(c: Column): [number, number][] {
  const points: [number, number][] = [
    [c.firstIndex, c.firstValue],
    [c.lowIndex, c.lowValue],
    [c.highIndex, c.highValue],
    [c.lastIndex, c.lastValue],
  ]
  points.sort((p, q) => p[0] - q[0])
  return points.filter((p, i) => i === 0 || p[0] !== points[i - 1][0])
}

/** Seconds of a column before any widening: 1/64 s. */
const NARROWEST = 1 / 64

export class ColumnReduction {
  /** The non-empty columns in time order. */
  readonly columns: Column[] = []
  private origin = NaN
  private widthSeconds = NARROWEST
  /** Counts the widenings; every column may have changed when it moves. */
  generation = 0

  constructor(readonly maxColumns: number) {}

  get width(): number {
    return this.widthSeconds
  }

  /** The column number of a second, widening the columns until it is below `maxColumns`. */
  place(second: number): number {
    if (Number.isNaN(this.origin)) this.origin = second
    let key = this.keyOf(second)
    while (key >= this.maxColumns) {
      this.widen()
      key = this.keyOf(second)
    }
    return key
  }

  /** The column number of a second at the present width (never before the last column). */
  keyOf(second: number): number {
    const key = Math.floor((second - this.origin) / this.widthSeconds)
    const last = this.columns[this.columns.length - 1]
    return last && key < last.key ? last.key : Math.max(0, key)
  }

  /** Adds breath `index` at `second` with a non-null value; true when it opened a new column. */
  add(index: number, second: number, value: number): boolean {
    const key = this.place(second)
    const last = this.columns[this.columns.length - 1]
    if (last && last.key === key) {
      addToColumn(last, index, value)
      return false
    }
    this.columns.push(newColumn(key, index, value))
    return true
  }

  private widen(): void {
    this.widthSeconds *= 2
    this.generation++
    const before = this.columns.splice(0)
    for (let i = 0; i < before.length; i++) {
      const key = Math.floor(before[i].key / 2)
      const next = before[i + 1]
      if (next && Math.floor(next.key / 2) === key) {
        this.columns.push(merged(before[i], next, key))
        i++
      } else this.columns.push({ ...before[i], key })
    }
  }
}
