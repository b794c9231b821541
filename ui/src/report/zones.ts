// Five training zones from the two thresholds, and what the zones card shows
// of them: range texts, the stacked bar and the clipboard text.
import { hrAtPower, type ThresholdAnalysis, type ThresholdIssue } from './thresholds'

export interface TrainingZone {
  zone: number
  nameKey: string
  feelKey: string
  useKey: string
  powerLo: number | null
  powerHi: number | null
  hrLo: number | null
  hrHi: number | null
}

/** Zones 1 to 5 around VT1 and VT2; null unless both have a power and VT2 is above VT1. */
export function trainingZones(analysis: ThresholdAnalysis): TrainingZone[] | null {
  const p1 = analysis.vt1?.power ?? null
  const p2 = analysis.vt2?.power ?? null
  if (p1 === null || p2 === null || p2 <= p1) return null
  const bounds = [0.8 * p1, p1, Math.max(p1, 0.95 * p2), 1.05 * p2]
  const hrs = bounds.map((b, i) => (i === 1 && analysis.vt1?.hr != null ? analysis.vt1.hr : hrAtPower(analysis.curve, b)))
  return [1, 2, 3, 4, 5].map((zone) => ({
    zone,
    nameKey: `zones.z${zone}.name`,
    feelKey: `zones.z${zone}.feel`,
    useKey: `zones.z${zone}.use`,
    powerLo: zone === 1 ? null : bounds[zone - 2],
    powerHi: zone === 5 ? null : bounds[zone - 1],
    hrLo: zone === 1 ? null : hrs[zone - 2],
    hrHi: zone === 5 ? null : hrs[zone - 1],
  }))
}

/** "—", "< hi unit", "> lo unit" or "lo–hi unit", the values rounded. */
export function rangeText(lo: number | null, hi: number | null, unit: string, format: (v: number) => string): string {
  if (lo === null && hi === null) return '—'
  if (lo === null) return `< ${format(Math.round(hi as number))} ${unit}`
  if (hi === null) return `> ${format(Math.round(lo))} ${unit}`
  return `${format(Math.round(lo))}–${format(Math.round(hi))} ${unit}`
}

export interface BarSegment {
  zone: number
  widthPct: number
  opacity: number
}

/** The stacked bar: each zone's share of max(peak power, zone 5's start × 1.15). */
export function zoneBar(zones: readonly TrainingZone[], peakPower: number | null): BarSegment[] {
  const z5Lo = zones[4]?.powerLo ?? 0
  const scale = Math.max(peakPower ?? 0, z5Lo * 1.15)
  return zones.map((z) => ({
    zone: z.zone,
    widthPct: scale > 0 ? (100 * ((z.powerHi ?? scale) - (z.powerLo ?? 0))) / scale : 0,
    opacity: 0.18 + 0.18 * (z.zone - 1),
  }))
}

/** The header line and "Z{n} {name}: {power range}, {HR range}" per zone, joined by line feeds. */
export function zonesClipboardText(
  zones: readonly TrainingZone[],
  t: (key: string) => string,
  format: (v: number) => string,
): string {
  const lines = zones.map((z) => `Z${z.zone} ${t(z.nameKey)}: ${rangeText(z.powerLo, z.powerHi, 'W', format)}, ${rangeText(z.hrLo, z.hrHi, 'bpm', format)}`)
  return [t('zones.clipboard_header'), ...lines].join('\n')
}

const COLUMN_ISSUES: Record<'vt1' | 'vt2', readonly ThresholdIssue['code'][]> = {
  vt1: ['vt1_out_of_range', 'too_close', 'too_short'],
  vt2: ['vt2_out_of_range', 'too_close', 'vt2_without_vt1', 'too_short'],
}

/** Why a threshold is missing: the first raised issue that concerns its column, or null. */
export function missingReason(analysis: ThresholdAnalysis, column: 'vt1' | 'vt2'): ThresholdIssue | null {
  return analysis.issues.find((issue) => COLUMN_ISSUES[column].includes(issue.code)) ?? null
}

/** The message key and values of an issue's text, numbers rounded. */
export function issueMessage(issue: ThresholdIssue): { key: string; values: Record<string, number> } {
  const key = `thresholds.issue.${issue.code}`
  switch (issue.code) {
    case 'vt1_out_of_range':
      return { key, values: { pct: Math.round(issue.pctVo2peak) } }
    case 'vt2_out_of_range':
      return { key, values: { power: Math.round(issue.power), pct: Math.round(issue.pctVo2peak) } }
    case 'too_close':
      return { key, values: { vt1: Math.round(issue.vt1Power), vt2: Math.round(issue.vt2Power) } }
    default:
      return { key, values: {} }
  }
}
