// The two history values that look at the whole session, the 30-s VO2 peak and
// the resting VO2 baseline, kept up to date breath by breath: each new breath
// costs the same at the start and after three hours. The history is read in
// place (it is in time order and only grows); a history that was emptied or
// started again is taken in from its start.
import { firstIndexFrom } from './derived'
import { positive, type HistoryPoint } from '../historyPoint'
import { perHistory } from '../perHistory'

const PEAK_WINDOW_S = 30
const BASELINE_WINDOW_S = 30

function qualifiesForPeak(p: HistoryPoint): boolean {
  return p.vo2 > 0 && p.rer > 0.5 && p.rer < 1.5
}

export class HistoryStats {
  private history: readonly HistoryPoint[] = []
  private first: HistoryPoint | undefined
  private count = 0

  // VO2 peak: entries before peakStart have a closed 30-s window; the running
  // sum covers the qualifying breaths from peakStart to the newest.
  private peakStart = 0
  private peakSum = 0
  private peakCount = 0
  private closedPeak = -Infinity

  // Resting baseline: the trailing 30-s window of breaths with VO2 above 0,
  // and the smallest window mean so far at every index.
  private firstPositive = -1
  private windowStart = 0
  private windowSum = 0
  private windowCount = 0
  private lowest = Infinity
  private lowestUpTo = new Float64Array(1024)

  /** Takes in the breaths added since the last call. */
  sync(history: readonly HistoryPoint[]): void {
    if (history.length < this.count || (this.count > 0 && history[0] !== this.first)) this.reset()
    this.history = history
    this.first = history[0]
    for (let i = this.count; i < history.length; i++) this.add(i)
    this.count = history.length
  }

  private reset(): void {
    this.count = 0
    this.peakStart = 0
    this.peakSum = 0
    this.peakCount = 0
    this.closedPeak = -Infinity
    this.firstPositive = -1
    this.windowStart = 0
    this.windowSum = 0
    this.windowCount = 0
    this.lowest = Infinity
  }

  private add(i: number): void {
    const h = this.history
    const p = h[i]
    // Windows that started 30 s or more before this breath are complete.
    while (this.peakStart < i && p.second >= h[this.peakStart].second + PEAK_WINDOW_S) {
      if (this.peakCount >= 3) this.closedPeak = Math.max(this.closedPeak, this.peakSum / this.peakCount)
      const old = h[this.peakStart]
      if (qualifiesForPeak(old)) {
        this.peakSum -= old.vo2
        this.peakCount--
      }
      this.peakStart++
    }
    if (qualifiesForPeak(p)) {
      this.peakSum += p.vo2
      this.peakCount++
    }

    const vo2 = positive(p.vo2)
    if (vo2 !== null) {
      if (this.firstPositive < 0) this.firstPositive = i
      while (p.second - h[this.windowStart].second > BASELINE_WINDOW_S) {
        const old = positive(h[this.windowStart].vo2)
        if (old !== null) {
          this.windowSum -= old
          this.windowCount--
        }
        this.windowStart++
      }
      if (this.windowCount === 0) this.windowStart = i
      this.windowSum += vo2
      this.windowCount++
      if (p.second - h[this.firstPositive].second >= BASELINE_WINDOW_S) {
        this.lowest = Math.min(this.lowest, this.windowSum / this.windowCount)
      }
    }
    if (i >= this.lowestUpTo.length) {
      const grown = new Float64Array(this.lowestUpTo.length * 2)
      grown.set(this.lowestUpTo)
      this.lowestUpTo = grown
    }
    this.lowestUpTo[i] = this.lowest
  }

  /** Highest mean VO2 of 30 s (breaths with an RER within 0.5 … 1.5, at least 3 in the window). */
  vo2Peak(): number | null {
    const h = this.history
    if (this.count < 5) return null
    let peak = this.closedPeak
    // Windows still open: each from its start to the newest breath.
    let sum = 0
    let n = 0
    for (let i = this.count - 1; i >= this.peakStart; i--) {
      if (qualifiesForPeak(h[i])) {
        sum += h[i].vo2
        n++
      }
      if (n >= 3) peak = Math.max(peak, sum / n)
    }
    return peak > 0 ? peak : null
  }

  /** Smallest 30-s mean VO2 over the breaths before `second`. */
  restingBaseline(second: number): number | null {
    const before = firstIndexFrom(this.history, second) - 1
    if (before < 0 || before >= this.count) return null
    const value = this.lowestUpTo[before]
    return Number.isFinite(value) ? value : null
  }
}

/** The statistics of a history array, kept with the array. */
export const historyStatsFor = perHistory(() => new HistoryStats())
