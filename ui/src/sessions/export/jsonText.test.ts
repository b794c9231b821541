import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { JsonFloat, compareBytes, formatJsonFloat, parseJsonKeepingNumbers, writePrettyJson } from './jsonText'

const GOLDEN = join(import.meta.dirname, '..', '..', '..', '..', 'tests', 'db', 'data', 'session_export.json')

describe('float layout of the program', () => {
  it.each([
    [12, '12.0'], [0.1, '0.1'], [123.456, '123.456'], [0.000001, '0.000001'], [1e21, '1e21'], [1.5e-7, '1.5e-7'],
    [1e-7, '1e-7'], [-0, '-0.0'], [-2.5, '-2.5'], [1e20, '100000000000000000000.0'], [2 ** 53, '9007199254740992.0'],
    [NaN, 'null'], [Infinity, 'null'], [1.7976931348623157e308, '1.7976931348623157e308'], [5e-324, '5e-324'],
  ])('%d is written %s', (value, text) => {
    expect(formatJsonFloat(value)).toBe(text)
  })
})

describe('pretty JSON with sorted keys', () => {
  it('sorts keys by bytes at every depth, whole numbers stay whole, empty containers stay on their line', () => {
    const text = writePrettyJson({ b: [1, new JsonFloat(2), { z: null, Z: true, _: 'x' }], a: {}, c: [], é: 'é', e: '"\n\u0001' })
    expect(text).toBe(
      [
        '{',
        '  "a": {},',
        '  "b": [',
        '    1,',
        '    2.0,',
        '    {',
        '      "Z": true,',
        '      "_": "x",',
        '      "z": null',
        '    }',
        '  ],',
        '  "c": [],',
        '  "e": "\\"\\n\\u0001",',
        '  "é": "é"',
        '}',
      ].join('\n'),
    )
  })

  it('byte order puts upper case before "_" before lower case, and longer after its prefix', () => {
    expect(['hrIsDemo', 'hasPower', 'raw_samples', 'readings', 'hasHr', 'hrDeviceName', 'a', 'A'].sort(compareBytes)).toEqual([
      'A', 'a', 'hasHr', 'hasPower', 'hrDeviceName', 'hrIsDemo', 'raw_samples', 'readings',
    ])
  })

  it('writes a text that is not well-formed UTF-16 with U+FFFD in place of the broken part', () => {
    expect(writePrettyJson('a\uD800b')).toBe('"a\uFFFDb"')
  })

  it('reproduces the back end\'s JSON export byte for byte', () => {
    const golden = readFileSync(GOLDEN, 'utf8')
    expect(writePrettyJson(parseJsonKeepingNumbers(golden))).toBe(golden)
  })
})

describe('reading JSON with whole numbers and fractions apart', () => {
  it.each([
    ['1', 1],
    ['-0', 0],
    ['1.50', new JsonFloat(1.5)],
    ['1e2', new JsonFloat(100)],
    ['[1, 2.0, "3"]', [1, new JsonFloat(2), '3']],
    ['{"a":1,"a":2.5}', { a: new JsonFloat(2.5) }],
    [' {"x": [true, false, null], "s": "\\u00e9\\n"} ', { x: [true, false, null], s: 'é\n' }],
  ])('%s', (text, value) => {
    expect(parseJsonKeepingNumbers(text)).toEqual(value)
  })

  it('keeps a key named __proto__ as a member', () => {
    const value = parseJsonKeepingNumbers('{"__proto__": {"polluted": 1}}') as Record<string, unknown>
    expect(Object.keys(value)).toEqual(['__proto__'])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    expect(writePrettyJson(value as never)).toBe('{\n  "__proto__": {\n    "polluted": 1\n  }\n}')
  })

  it.each(['', '{', '[1,]', '{"a" 1}', '01', '1.', '.5', '"\n"', 'nul', '{"a":1}x', "{'a':1}", 'NaN'])(
    '%j is not JSON',
    (text) => {
      expect(() => parseJsonKeepingNumbers(text)).toThrow(SyntaxError)
    },
  )
})
