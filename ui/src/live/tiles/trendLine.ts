// The running-mean line of a trend plot, in (second, value) units, with no
// more points than the plot has columns: the line's points are reduced to
// columns the way the combined chart reduces its lines (see
// ../chart/pixelColumns.ts), so every extreme of the mean is still drawn and a
// new point changes only the last column. The kept points are written in
// chunks of LINE_CHUNK columns; a finished chunk keeps its text until the
// columns widen, so a new point writes only the open chunk.
import { ColumnReduction, columnPoints, type Column } from '../chart/pixelColumns'
import { svgNumber } from '../chart/svgNumber'
import { TREND } from './trendGeometry'
import type { TrendSeries } from './trendSeries'

/** Columns of the plot: one per view-box unit of its width. */
export const TREND_COLUMNS = TREND.width - TREND.left - TREND.right

/** Columns per path. */
export const LINE_CHUNK = 64

export function pointText(t: number, v: number): string {
  return `${svgNumber(t, 2)} ${svgNumber(v, 3)}`
}

export class TrendLine {
  private reduction: ColumnReduction
  private generation = 0
  private chunks: string[] = [] // texts of the finished chunks
  private columnTexts: (string | undefined)[] = []

  constructor(
    private readonly series: TrendSeries,
    columns = TREND_COLUMNS,
  ) {
    this.reduction = new ColumnReduction(columns)
  }

  /** Seconds per column. */
  get columnWidth(): number {
    return this.reduction.width
  }

  /** Takes in the series' point n (after the ones before it). */
  add(n: number): void {
    this.reduction.add(n, this.series.t[n], this.series.mean[n])
    this.columnTexts[this.reduction.columns.length - 1] = undefined
  }

  /** The kept points of column j, joined by line commands. */
  private textOf(j: number): string {
    let text = this.columnTexts[j]
    if (text === undefined) {
      const t = this.series.t
      this.columnTexts[j] = text = columnPoints(this.reduction.columns[j])
        .map(([i, v]) => pointText(t[i], v))
        .join('L')
    }
    return text
  }

  private chunkText(start: number, end: number): string {
    const texts: string[] = []
    if (start > 0) {
      // Each chunk after the first starts where the one before ends.
      const c: Column = this.reduction.columns[start - 1]
      texts.push(pointText(this.series.t[c.lastIndex], c.lastValue))
    }
    for (let j = start; j < end; j++) texts.push(this.textOf(j))
    return `M${texts.join('L')}`
  }

  /** The path texts of the line, one per chunk of columns. */
  paths(): string[] {
    const count = this.reduction.columns.length
    if (this.reduction.generation !== this.generation) {
      this.generation = this.reduction.generation
      this.chunks = []
      this.columnTexts = []
    }
    // A chunk is finished when a later column exists: only the last column changes.
    while ((this.chunks.length + 1) * LINE_CHUNK < count) {
      const start = this.chunks.length * LINE_CHUNK
      this.chunks.push(this.chunkText(start, start + LINE_CHUNK))
    }
    const start = this.chunks.length * LINE_CHUNK
    return start < count ? [...this.chunks, this.chunkText(start, count)] : this.chunks
  }

  /** The number of drawn points. */
  pointCount(): number {
    let n = 0
    for (const c of this.reduction.columns) n += columnPoints(c).length
    return n
  }
}
