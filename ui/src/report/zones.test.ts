import { describe, expect, it } from 'vitest'
import type { ThresholdAnalysis, ThresholdIssue, ThresholdPoint } from './thresholds'
import { issueMessage, missingReason, rangeText, trainingZones, zoneBar, zonesClipboardText } from './zones'

const vt = (power: number | null, hr: number | null = null): ThresholdPoint => ({ power, hr, vo2: 2000, pctVo2peak: 60, range: null })

function analysis(values: Partial<ThresholdAnalysis>): ThresholdAnalysis {
  return { vo2peak: 4000, vt1: null, vt2: null, fatmax: null, steps: [], curve: [], peakPower: null, issues: [], ...values }
}

const curve = [
  { power: 100, hr: 120 },
  { power: 400, hr: 180 },
]

describe('training zones', () => {
  it('VT1 200 W and VT2 300 W: below 160, 160–200, 200–285, 285–315 and above 315 W', () => {
    const zones = trainingZones(analysis({ vt1: vt(200, 150), vt2: vt(300), curve }))!
    expect(zones.map((z) => [z.powerLo, z.powerHi])).toEqual([[null, 160], [160, 200], [200, 285], [285, 315], [315, null]])
    // At VT1 its own heart rate; elsewhere the curve's (120 + 0.2 bpm per W).
    expect(zones.map((z) => [z.hrLo, z.hrHi])).toEqual([[null, 132], [132, 150], [150, 157], [157, 163], [163, null]])
    expect(zones[2].nameKey).toBe('zones.z3.name')
  })

  it.each([
    ['no VT2', vt(200), null],
    ['no VT1', null, vt(300)],
    ['VT2 not above VT1', vt(200), vt(200)],
    ['VT2 without power', vt(200), vt(null)],
  ])('none with %s', (_what, vt1, vt2) => {
    expect(trainingZones(analysis({ vt1, vt2 }))).toBeNull()
  })

  it('zone 3 starts at VT1 when 95 % of VT2 lies below it', () => {
    const zones = trainingZones(analysis({ vt1: vt(200), vt2: vt(205) }))!
    expect([zones[2].powerLo, zones[2].powerHi]).toEqual([200, 200])
  })

  it('the bar scales to the peak power or zone 5 × 1.15, whichever is larger', () => {
    const zones = trainingZones(analysis({ vt1: vt(200), vt2: vt(300) }))!
    expect(zoneBar(zones, 400).map((s) => s.widthPct)).toEqual([40, 10, 21.25, 7.5, 21.25])
    const scaled = zoneBar(zones, null)
    expect(scaled[4].widthPct).toBeCloseTo((100 * (315 * 1.15 - 315)) / (315 * 1.15), 9)
    for (const [i, opacity] of [0.18, 0.36, 0.54, 0.72, 0.9].entries()) expect(scaled[i].opacity).toBeCloseTo(opacity, 12)
  })

  it('the clipboard text has the header and one line per zone', () => {
    const zones = trainingZones(analysis({ vt1: vt(200, 150), vt2: vt(300), curve }))!
    const names = ['Recovery', 'Endurance', 'Tempo', 'Threshold', 'VO₂max']
    const t = (key: string) => (key === 'zones.clipboard_header' ? 'Suggested training zones (Ventalora)' : names[Number(key[7]) - 1])
    expect(zonesClipboardText(zones, t, String)).toBe(
      [
        'Suggested training zones (Ventalora)',
        'Z1 Recovery: < 160 W, < 132 bpm',
        'Z2 Endurance: 160–200 W, 132–150 bpm',
        'Z3 Tempo: 200–285 W, 150–157 bpm',
        'Z4 Threshold: 285–315 W, 157–163 bpm',
        'Z5 VO₂max: > 315 W, > 163 bpm',
      ].join('\n'),
    )
  })
})

describe('range texts', () => {
  it.each([
    [null, null, '—'],
    [null, 159.6, '< 160 W'],
    [315.2, null, '> 315 W'],
    [160.4, 199.5, '160–200 W'],
  ])('%s … %s: %s', (lo, hi, text) => {
    expect(rangeText(lo, hi, 'W', String)).toBe(text)
  })
})

describe('why a threshold is missing', () => {
  const issues: ThresholdIssue[] = [
    { code: 'vt2_out_of_range', power: 250.4, pctVo2peak: 65.6 },
    { code: 'too_close', vt1Power: 200, vt2Power: 215 },
  ]
  it('the first raised issue of the column', () => {
    expect(missingReason(analysis({ issues }), 'vt1')?.code).toBe('too_close')
    expect(missingReason(analysis({ issues }), 'vt2')?.code).toBe('vt2_out_of_range')
    expect(missingReason(analysis({ issues: [{ code: 'no_power' }] }), 'vt1')).toBeNull()
  })

  it.each([
    [{ code: 'vt1_out_of_range', pctVo2peak: 35.4 }, { pct: 35 }],
    [issues[0], { power: 250, pct: 66 }],
    [issues[1], { vt1: 200, vt2: 215 }],
    [{ code: 'too_short' }, {}],
  ] as [ThresholdIssue, Record<string, number>][])('%o fills %o', (issue, values) => {
    expect(issueMessage(issue)).toEqual({ key: `thresholds.issue.${issue.code}`, values })
  })
})
