// JSON the way the program's exports write it: whole numbers and fractions
// kept apart (a fraction with no fractional part is written "12.0"), floats in
// the shortest form that reads back exactly ("1e21", "1e-7", "-0.0"), objects
// with their keys in ascending byte order, pretty-printed with two blanks per
// level and no line feed at the end.

/** A number written as a float (12 is written "12.0"). Plain numbers are whole numbers. */
export class JsonFloat {
  constructor(readonly value: number) {}
}

export type JsonValue = null | boolean | string | number | JsonFloat | JsonValue[] | { [key: string]: JsonValue }

/** The float layout of the program's JSON writer; null when not finite. */
export function formatJsonFloat(value: number): string {
  if (!Number.isFinite(value)) return 'null'
  if (Object.is(value, -0)) return '-0.0'
  // The engine's shortest round-trip digits, positional while 1e-7 <= |v| < 1e21.
  const text = String(value)
  if (text.includes('e')) return text.replace('e+', 'e')
  return text.includes('.') ? text : `${text}.0`
}

function formatInteger(value: number): string {
  if (!Number.isFinite(value)) return 'null'
  if (!Number.isInteger(value)) return formatJsonFloat(value)
  return Object.is(value, -0) ? '0' : value.toFixed(0)
}

// Lone surrogates cannot be written as UTF-8: the program writes U+FFFD for
// text that is not well formed.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g

function formatString(text: string): string {
  // JSON.stringify escapes exactly '"', '\\' and the control characters
  // (\b \f \n \r \t by name, the rest as \u00xx), as the program's writer does.
  return JSON.stringify(text.replace(LONE_SURROGATE, '\uFFFD'))
}

const encoder = new TextEncoder()

/** Ascending byte order of the UTF-8 texts. */
export function compareBytes(a: string, b: string): number {
  const x = encoder.encode(a)
  const y = encoder.encode(b)
  const n = Math.min(x.length, y.length)
  for (let i = 0; i < n; i++) if (x[i] !== y[i]) return x[i] - y[i]
  return x.length - y.length
}

function write(value: JsonValue, depth: number, out: string[]): void {
  if (value === null) out.push('null')
  else if (typeof value === 'boolean') out.push(value ? 'true' : 'false')
  else if (typeof value === 'string') out.push(formatString(value))
  else if (typeof value === 'number') out.push(formatInteger(value))
  else if (value instanceof JsonFloat) out.push(formatJsonFloat(value.value))
  else {
    const inner = '\n' + '  '.repeat(depth + 1)
    if (Array.isArray(value)) {
      if (value.length === 0) return void out.push('[]')
      out.push('[')
      value.forEach((item, i) => {
        out.push(i === 0 ? inner : `,${inner}`)
        write(item, depth + 1, out)
      })
      out.push('\n' + '  '.repeat(depth) + ']')
    } else {
      const keys = Object.keys(value).sort(compareBytes)
      if (keys.length === 0) return void out.push('{}')
      out.push('{')
      keys.forEach((key, i) => {
        out.push(i === 0 ? inner : `,${inner}`, formatString(key), ': ')
        write(value[key], depth + 1, out)
      })
      out.push('\n' + '  '.repeat(depth) + '}')
    }
  }
}

/** The value pretty-printed with sorted keys, as the JSON export writes it. */
export function writePrettyJson(value: JsonValue): string {
  const out: string[] = []
  write(value, 0, out)
  return out.join('')
}

const STRING_TOKEN = /"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*"/y
const NUMBER_TOKEN = /-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/y

function setMember(object: { [key: string]: JsonValue }, key: string, value: JsonValue): void {
  // A plain assignment of "__proto__" would change the prototype instead.
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true })
}

/** Parses JSON text keeping whole numbers and fractions apart: a number
 *  written with a fraction or an exponent becomes a JsonFloat. A key that
 *  occurs twice keeps its last value. Throws a SyntaxError on text that is
 *  not JSON. */
export function parseJsonKeepingNumbers(text: string): JsonValue {
  let at = 0
  const fail = (): never => {
    throw new SyntaxError(`Not JSON at position ${at}`)
  }
  const skipSpace = () => {
    while (at < text.length && ' \t\n\r'.includes(text[at])) at++
  }
  const literal = (word: string, value: JsonValue): JsonValue => {
    if (!text.startsWith(word, at)) fail()
    at += word.length
    return value
  }
  const match = (pattern: RegExp): RegExpExecArray | null => {
    pattern.lastIndex = at
    const m = pattern.exec(text)
    if (m) at += m[0].length
    return m
  }
  const string = (): string => {
    const m = match(STRING_TOKEN)
    return m ? (JSON.parse(m[0]) as string) : fail()
  }
  const value = (): JsonValue => {
    skipSpace()
    const c = text[at]
    if (c === '{') {
      at++
      const object: { [key: string]: JsonValue } = {}
      skipSpace()
      if (text[at] === '}') return at++, object
      for (;;) {
        skipSpace()
        if (text[at] !== '"') fail()
        const key = string()
        skipSpace()
        if (text[at++] !== ':') fail()
        setMember(object, key, value())
        skipSpace()
        const sep = text[at++]
        if (sep === '}') return object
        if (sep !== ',') fail()
      }
    }
    if (c === '[') {
      at++
      const array: JsonValue[] = []
      skipSpace()
      if (text[at] === ']') return at++, array
      for (;;) {
        array.push(value())
        skipSpace()
        const sep = text[at++]
        if (sep === ']') return array
        if (sep !== ',') fail()
      }
    }
    if (c === '"') return string()
    if (c === 't') return literal('true', true)
    if (c === 'f') return literal('false', false)
    if (c === 'n') return literal('null', null)
    const m = match(NUMBER_TOKEN)
    if (!m) return fail()
    const number = Number(m[0])
    if (m[1] !== undefined || m[2] !== undefined) return new JsonFloat(number)
    return number === 0 ? 0 : number // a whole "-0" is 0
  }
  const result = value()
  skipSpace()
  if (at !== text.length) fail()
  return result
}
