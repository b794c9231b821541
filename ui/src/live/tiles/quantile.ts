// The value at one rank of a growing list of numbers, as the list grows: two
// heaps split the values below and above the rank, so each added value costs
// O(log n) instead of a sort.

class Heap {
  private items: number[] = []
  // `before(a, b)`: a belongs nearer the top than b.
  constructor(private readonly before: (a: number, b: number) => boolean) {}

  get size(): number {
    return this.items.length
  }

  top(): number {
    return this.items[0]
  }

  push(value: number): void {
    const a = this.items
    a.push(value)
    let i = a.length - 1
    while (i > 0) {
      const parent = (i - 1) >> 1
      if (!this.before(a[i], a[parent])) break
      ;[a[i], a[parent]] = [a[parent], a[i]]
      i = parent
    }
  }

  pop(): number {
    const a = this.items
    const top = a[0]
    const last = a.pop() as number
    if (a.length > 0) {
      a[0] = last
      let i = 0
      for (;;) {
        const l = 2 * i + 1
        const r = l + 1
        let best = i
        if (l < a.length && this.before(a[l], a[best])) best = l
        if (r < a.length && this.before(a[r], a[best])) best = r
        if (best === i) break
        ;[a[i], a[best]] = [a[best], a[i]]
        i = best
      }
    }
    return top
  }
}

/** Keeps the value at sorted (ascending) index `rank(count)` of the values added so far. */
export class RankTracker {
  private low = new Heap((a, b) => a > b) // the smallest rank + 1 values, largest on top
  private high = new Heap((a, b) => a < b) // the rest, smallest on top

  constructor(private readonly rank: (count: number) => number) {}

  get count(): number {
    return this.low.size + this.high.size
  }

  add(value: number): void {
    if (this.low.size > 0 && value < this.low.top()) this.low.push(value)
    else this.high.push(value)
    const want = Math.min(Math.max(this.rank(this.count), 0), this.count - 1) + 1
    while (this.low.size > want) this.high.push(this.low.pop())
    while (this.low.size < want) this.low.push(this.high.pop())
  }

  /** The value at the rank, or null while empty. */
  value(): number | null {
    return this.low.size > 0 ? this.low.top() : null
  }
}
