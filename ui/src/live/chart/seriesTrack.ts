// One series of the combined chart over the breath history, kept up to date
// breath by breath: its values, their extent, and its polyline as SVG point
// texts in (second, value) units, reduced to the plot's pixel columns (see
// pixelColumns.ts). The kept points are grouped in chunks of CHUNK columns; a
// finished chunk's text stays the same until the columns widen, so a new
// breath writes only the last chunk, whatever the length of the session. A
// smoothed value is final once the two breaths after it have arrived.
import type { HistoryPoint } from '../historyPoint'
import type { Extent } from './geometry'
import { ColumnReduction, DEFAULT_COLUMNS, addToColumn, columnPoints, newColumn, type Column } from './pixelColumns'
import { smoothAt, type SeriesDef } from './series'
import { svgNumber } from './svgNumber'

/** Columns per polyline. */
export const CHUNK = 64

export class SeriesTrack {
  private raw = new Float64Array(256)
  private seconds = new Float64Array(256)
  private count = 0
  private finalCount = 0
  private finalLo = Infinity
  private finalHi = -Infinity
  private latestIndex = -1
  private reduction: ColumnReduction
  private generation = 0
  private chunks: string[] = [] // texts of the finished chunks
  private columnTexts: (string | undefined)[] = []

  constructor(
    readonly def: SeriesDef,
    readonly smooth: boolean,
    columns = DEFAULT_COLUMNS,
  ) {
    this.reduction = new ColumnReduction(columns)
  }

  reset(): void {
    this.count = 0
    this.finalCount = 0
    this.finalLo = Infinity
    this.finalHi = -Infinity
    this.latestIndex = -1
    this.restartReduction(this.reduction.maxColumns)
  }

  /** The plot's pixel columns; a new number reduces the taken-in breaths again. */
  get columns(): number {
    return this.reduction.maxColumns
  }

  set columns(columns: number) {
    if (columns === this.reduction.maxColumns) return
    this.restartReduction(columns)
    for (let i = 0; i < this.count; i++) this.reduction.place(this.seconds[i])
    for (let i = 0; i < this.finalCount; i++) this.reduce(i)
  }

  /** Seconds per column; finished chunks keep their text while it stays. */
  get columnWidth(): number {
    return this.reduction.width
  }

  private restartReduction(columns: number): void {
    this.reduction = new ColumnReduction(columns)
    this.generation = 0
    this.chunks = []
    this.columnTexts = []
  }

  /** Takes in the breaths from `from` up to `to` (the end of the history by default). */
  append(history: readonly HistoryPoint[], from: number, to = history.length): void {
    for (let i = from; i < to; i++) {
      if (i >= this.raw.length) this.grow()
      const v = this.def.value(history[i])
      this.raw[i] = v === null ? NaN : v
      if (v !== null) this.latestIndex = i
      this.seconds[i] = history[i].second
      this.reduction.place(this.seconds[i])
    }
    this.count = to
    const finalUpTo = this.smooth ? Math.max(0, this.count - 2) : this.count
    for (; this.finalCount < finalUpTo; this.finalCount++) {
      const v = this.reduce(this.finalCount)
      if (v !== null) {
        if (v < this.finalLo) this.finalLo = v
        if (v > this.finalHi) this.finalHi = v
      }
    }
  }

  /** Puts the final value of breath i into its column. */
  private reduce(i: number): number | null {
    const v = this.valueAt(i)
    if (v === null) return null
    const columns = this.reduction.columns
    this.reduction.add(i, this.seconds[i], v)
    this.columnTexts[columns.length - 1] = undefined
    return v
  }

  private grow(): void {
    for (const key of ['raw', 'seconds'] as const) {
      const grown = new Float64Array(this[key].length * 2)
      grown.set(this[key])
      this[key] = grown
    }
  }

  /** The drawn value of breath i. */
  valueAt(i: number): number | null {
    if (this.smooth) return smoothAt(this.raw, i, this.count)
    const v = this.raw[i]
    return Number.isNaN(v) ? null : v
  }

  private columnText(c: Column): string {
    return columnPoints(c)
      .map(([i, v]) => `${svgNumber(this.seconds[i], 2)},${svgNumber(v, this.def.precision)}`)
      .join(' ')
  }

  private textOf(j: number): string {
    let text = this.columnTexts[j]
    if (text === undefined) this.columnTexts[j] = text = this.columnText(this.reduction.columns[j])
    return text
  }

  /** The last point of a column's text. */
  private lastPointOf(j: number): string {
    const c = this.reduction.columns[j]
    return `${svgNumber(this.seconds[c.lastIndex], 2)},${svgNumber(c.lastValue, this.def.precision)}`
  }

  /** The columns of the breaths not final yet (smoothing), after the last final column. */
  private openColumns(): { from: number; tail: Column[] } {
    const columns = this.reduction.columns
    const tail: Column[] = []
    let from = columns.length
    for (let i = this.finalCount; i < this.count; i++) {
      const v = this.valueAt(i)
      if (v === null) continue
      const key = this.reduction.keyOf(this.seconds[i])
      let open = tail[tail.length - 1]
      if (!open && from > 0 && columns[from - 1].key === key) {
        open = { ...columns[--from] }
        tail.push(open)
        addToColumn(open, i, v)
      } else if (open && open.key === key) addToColumn(open, i, v)
      else tail.push(newColumn(key, i, v))
    }
    return { from, tail }
  }

  /** The point texts of the polyline, one per chunk of columns; each chunk after the first starts with the last point of the one before. */
  polylines(): string[] {
    const columns = this.reduction.columns
    if (this.reduction.generation !== this.generation) {
      this.generation = this.reduction.generation
      this.chunks = []
      this.columnTexts = []
    }
    const { from, tail } = this.openColumns()
    // A chunk is finished when a later column exists that the open breaths cannot change.
    while ((this.chunks.length + 1) * CHUNK < from) {
      const start = this.chunks.length * CHUNK
      const texts: string[] = start > 0 ? [this.lastPointOf(start - 1)] : []
      for (let j = start; j < start + CHUNK; j++) texts.push(this.textOf(j))
      this.chunks.push(texts.join(' '))
    }
    const start = this.chunks.length * CHUNK
    const texts: string[] = start > 0 ? [this.lastPointOf(start - 1)] : []
    for (let j = start; j < from; j++) texts.push(this.textOf(j))
    for (const c of tail) texts.push(this.columnText(c))
    const open = start < from || tail.length > 0 ? texts.join(' ') : ''
    return open ? [...this.chunks, open] : this.chunks
  }

  /** The number of drawn points. */
  pointCount(): number {
    const { from, tail } = this.openColumns()
    let n = 0
    for (let j = 0; j < from; j++) n += columnPoints(this.reduction.columns[j]).length
    for (const c of tail) n += columnPoints(c).length
    return n
  }

  /** The lowest and highest drawn value, or null without any. */
  extent(): Extent | null {
    let lo = this.finalLo
    let hi = this.finalHi
    for (let i = this.finalCount; i < this.count; i++) {
      const v = this.valueAt(i)
      if (v !== null) {
        lo = Math.min(lo, v)
        hi = Math.max(hi, v)
      }
    }
    return lo <= hi ? { lo, hi } : null
  }

  /** The newest non-null value of the series itself (not smoothed). */
  latest(): number | null {
    return this.latestIndex >= 0 ? this.raw[this.latestIndex] : null
  }
}
