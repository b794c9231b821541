// Light checks of what the back end sends, made where it comes in: a value's
// kind, and for a record the keys the interface cannot do without. A
// record's other keys are typed, not checked (the back end writes every key
// of its records, see the records' files).

/** What a value must look like. `type` is never set: it carries the
 *  TypeScript type the shape stands for. */
export interface Shape<T> {
  /** Said in failures: "a person", "a text". */
  readonly what: string
  /** Null when the value fits, else what is wrong with it. */
  problem(value: unknown): string | null
  readonly type?: T
}

/** The TypeScript type a shape stands for. */
export type ShapeType<S> = S extends Shape<infer T> ? T : never

function kindOf(value: unknown): string {
  if (value === null) return 'null'
  if (Array.isArray(value)) return 'a list'
  if (typeof value === 'object') return 'an object'
  if (typeof value === 'string') return 'a text'
  if (typeof value === 'number') return 'a number'
  if (typeof value === 'boolean') return 'a boolean'
  return String(value)
}

function leaf<T>(what: string, fits: (value: unknown) => boolean): Shape<T> {
  return { what, problem: (value) => (fits(value) ? null : `expected ${what}, got ${kindOf(value)}`) }
}

export const text: Shape<string> = leaf('a text', (v) => typeof v === 'string')
export const bool: Shape<boolean> = leaf('a boolean', (v) => typeof v === 'boolean')
export const num: Shape<number> = leaf('a number', (v) => typeof v === 'number')
export const none: Shape<null> = leaf('null', (v) => v === null)

/** One of the given texts. */
export function oneOf<const C extends readonly string[]>(...choices: C): Shape<C[number]> {
  return leaf(choices.map((c) => JSON.stringify(c)).join(' or '), (v) => typeof v === 'string' && choices.includes(v))
}

export function nullable<T>(shape: Shape<T>): Shape<T | null> {
  return { what: `${shape.what} or null`, problem: (value) => (value === null ? null : shape.problem(value)) }
}

/** A list whose every item fits `item`. */
export function listOf<T>(item: Shape<T>): Shape<T[]> {
  return {
    what: `a list of ${item.what}`,
    problem(value) {
      if (!Array.isArray(value)) return `expected a list, got ${kindOf(value)}`
      for (let i = 0; i < value.length; i++) {
        const wrong = item.problem(value[i])
        if (wrong !== null) return `[${i}] ${wrong}`
      }
      return null
    },
  }
}

/** An object (not a list) whose listed keys fit their shapes. */
export function record<T extends object>(what: string, keys: { readonly [K in keyof T & string]?: Shape<T[K]> } = {}): Shape<T> {
  const checked = Object.entries(keys) as [string, Shape<unknown>][]
  return {
    what,
    problem(value) {
      if (typeof value !== 'object' || value === null || Array.isArray(value)) return `expected ${what}, got ${kindOf(value)}`
      for (const [key, shape] of checked) {
        const wrong = shape.problem((value as Record<string, unknown>)[key])
        if (wrong !== null) return `.${key} ${wrong}`
      }
      return null
    },
  }
}

/** `value` as the shape's type; throws the failure text, prefixed with `context`, when it does not fit. */
export function expectShape<T>(shape: Shape<T>, value: unknown, context: string): T {
  const wrong = shape.problem(value)
  if (wrong !== null) throw `${context}: ${wrong}`
  return value as T
}

/** The document a JSON text holds, as the shape's type; throws like `expectShape`. */
export function parseJsonText<T>(shape: Shape<T>, json: unknown, context: string): T {
  if (typeof json !== 'string') throw `${context}: expected a JSON text, got ${kindOf(json)}`
  let value: unknown
  try {
    value = JSON.parse(json)
  } catch {
    throw `${context}: not JSON: ${json.length > 80 ? `${json.slice(0, 80)}…` : json}`
  }
  return expectShape(shape, value, context)
}
