// For the chart's tests: a series' values as its definition gives them, and
// the points a track draws.
import type { HistoryPoint } from '../historyPoint'
import { SERIES, type SeriesDef } from './series'
import type { SeriesTrack } from './seriesTrack'

export const seriesDef = (key: string): SeriesDef => SERIES.find((s) => s.key === key)!

/** Each breath's value, smoothed over the five breaths around it when asked; null: no point. */
export function valuesByDefinition(h: HistoryPoint[], key: string, smooth: boolean): (number | null)[] {
  const raw = h.map((p) => seriesDef(key).value(p))
  if (!smooth) return raw
  return raw.map((_, i) => {
    const w = raw.slice(Math.max(0, i - 2), i + 3).filter((v): v is number => v !== null)
    return w.length ? w.reduce((a, b) => a + b) / w.length : null
  })
}

/** The drawn points in order; each chunk after the first starts with the last point of the one before. */
export function pointsOf(track: SeriesTrack): string[] {
  return track.polylines().flatMap((text, i) => (text ? text.split(' ').slice(i === 0 ? 0 : 1) : []))
}
