import { describe, expect, it } from 'vitest'
import { DEMO_CSV_KEYS, demoCsv, demoJson, demoStoredReadings } from './demoExport'
import { demoSessionRecord, generateDemoReadings } from './demoSession'

const session = demoSessionRecord('VO₂max ramp — demo', 'Demo notes\nover two lines')

describe('the demo session as CSV', () => {
  const text = demoCsv()
  const lines = text.split('\n')

  it('is the line of the 21 keys, then one line per breath, with no line feed after the last', () => {
    expect(lines[0]).toBe(
      'second,vo2MlMin,vco2MlMin,rer,caloriesPerMin,fatPct,choPct,respiratoryRate,heartRateBpm,powerWatts,cadenceRpm,' +
        'veStpd,breathVolumeMl,rerRaw,fatPctRaw,choPctRaw,vo2MlMinRaw,vco2MlMinRaw,caloriesPerMinRaw,respiratoryRateRaw,veStpdRaw',
    )
    expect(lines).toHaveLength(1 + 516)
    expect(text.endsWith('\n')).toBe(false)
    expect(text).not.toContain('\r')
  })

  it('holds each breath\'s values in the keys\' order, the raw values empty', () => {
    const stored = demoStoredReadings()
    lines.slice(1).forEach((line, i) => {
      const fields = line.split(',')
      expect(fields).toHaveLength(21)
      DEMO_CSV_KEYS.forEach((key, k) => {
        const value = stored[i][key]
        if (value === null) expect(fields[k], `${i} ${key}`).toBe('')
        else expect(Number(fields[k]), `${i} ${key}`).toBe(value)
      })
    })
    expect(lines[1].split(',').slice(13)).toEqual(Array(8).fill(''))
  })
})

describe('the demo session as JSON', () => {
  const text = demoJson(session)
  const doc = JSON.parse(text)

  it('is the session as the screen holds it and the generated breaths, indented by two blanks', () => {
    expect(Object.keys(doc)).toEqual(['session', 'readings'])
    expect(doc.session).toEqual(JSON.parse(JSON.stringify(session)))
    expect(doc.readings).toEqual(JSON.parse(JSON.stringify(generateDemoReadings())))
    expect(text.startsWith('{\n  "session": {\n    "id": "-1",\n')).toBe(true)
    expect(text.endsWith('\n}')).toBe(true)
  })
})
