// A value kept with a history array: a view mounted again over the same
// growing history (back on the dashboard) finds what it had worked out and
// takes in only the breaths it has not seen. A new array (a new session, a
// replay) gets a new value; the old one goes with its array.
import type { HistoryPoint } from './historyPoint'

export function perHistory<T>(create: () => T): (history: readonly HistoryPoint[]) => T {
  const kept = new WeakMap<readonly HistoryPoint[], T>()
  return (history) => {
    let value = kept.get(history)
    if (value === undefined) {
      value = create()
      kept.set(history, value)
    }
    return value
  }
}
