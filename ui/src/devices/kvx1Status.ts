// How the header badge reads a KVX-1 sensor status: a label, a colour and a
// tooltip from its flags and firmware state.
export interface Kvx1SensorStatus {
  warmupPct: number
  flags: number
  fwState: number
  calStateBits?: number
  secSinceFrc?: number | null
  o2DriftMpct?: number
  breathMode?: number | null
}

export const KVX1_POLL_MS = 1500

export const SENSOR_ERROR_FLAG = 0b100
export const CALIBRATING_FLAG = 0b010
export const WARMUP_FLAG = 0b001

export type Kvx1Tone = 'danger' | 'warning' | 'success' | 'neutral'

/** The label: its message key and parameters; the first rule that applies wins. */
export function kvx1Label(s: Kvx1SensorStatus): { key: string; params?: Record<string, unknown> } {
  if (s.flags & SENSOR_ERROR_FLAG) return { key: 'devices.kvx1.sensor_error' }
  if (s.flags & CALIBRATING_FLAG) return { key: 'devices.kvx1.calibrating' }
  if (s.flags & WARMUP_FLAG) return { key: 'devices.kvx1.warmup', params: { pct: s.warmupPct } }
  if (s.fwState === 1) return { key: 'devices.kvx1.streaming' }
  if (s.fwState === 2) return { key: 'devices.kvx1.calibrating' }
  return { key: 'devices.kvx1.ready' }
}

export function kvx1Tone(s: Kvx1SensorStatus): Kvx1Tone {
  if (s.flags & SENSOR_ERROR_FLAG) return 'danger'
  if (s.flags & (CALIBRATING_FLAG | WARMUP_FLAG)) return 'warning'
  if (s.fwState === 1) return 'success'
  return 'neutral'
}

export function kvx1Tooltip(s: Kvx1SensorStatus): string {
  return `KVX-1 warmup=${s.warmupPct}% flags=0x${s.flags.toString(16)} fw_state=${s.fwState}`
}

/** A status as the back end sends it, or null for anything without the three numbers. */
export function asKvx1Status(value: unknown): Kvx1SensorStatus | null {
  const v = typeof value === 'string' ? JSON.parse(value) : value
  if (v === null || typeof v !== 'object') return null
  const r = v as Record<string, unknown>
  const ok = ['warmupPct', 'flags', 'fwState'].every((k) => typeof r[k] === 'number' && Number.isFinite(r[k]))
  return ok ? (r as unknown as Kvx1SensorStatus) : null
}
