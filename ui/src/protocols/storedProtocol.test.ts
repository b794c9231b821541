import { describe, expect, it } from 'vitest'
import { protocolFromText, protocolTextForReading } from './storedProtocol'

const RAMP = { type: 'vo2max_ramp', inputMode: 'power', stages: [{ name: 'A', durationS: 60, targetWatts: 100 }] }

describe('a protocol as a session keeps it', () => {
  it.each([
    ['none', null, null],
    ['an empty text', '', null],
    ['a protocol', JSON.stringify(RAMP), RAMP],
    ['a protocol without stages', '{"type":"rmr"}', null],
    ['stages that are no list', '{"type":"rmr","stages":{}}', null],
    ['text that is no JSON', '{"type":', null],
  ])('%s', (_, text, protocol) => {
    expect(protocolFromText(text)).toEqual(protocol)
  })

  it('is laid out for reading with two-space indents; text that is no JSON is not', () => {
    expect(protocolTextForReading('{"type":"rmr","stages":[]}')).toBe('{\n  "type": "rmr",\n  "stages": []\n}')
    expect(protocolTextForReading('{"type":')).toBeNull()
    expect(protocolTextForReading(null)).toBeNull()
  })
})
