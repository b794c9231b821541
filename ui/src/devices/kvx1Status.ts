// How the header badge reads a KVX-1 sensor status: a label, a colour and a
// tooltip from its flags and firmware state; and the status itself.
import type { Kvx1SensorStatus } from '../backend/deviceRecords'
import { invokeCommand } from '../backend/door'

/** The label, tone and tooltip read only these. */
export type Kvx1Reading = Pick<Kvx1SensorStatus, 'warmupPct' | 'flags' | 'fwState'>

export const KVX1_POLL_MS = 1500

export const SENSOR_ERROR_FLAG = 0b100
export const CALIBRATING_FLAG = 0b010
export const WARMUP_FLAG = 0b001

export type Kvx1Tone = 'danger' | 'warning' | 'success' | 'neutral'

/** The label: its message key and parameters; the first rule that applies wins. */
export function kvx1Label(s: Kvx1Reading): { key: string; params?: Record<string, unknown> } {
  if (s.flags & SENSOR_ERROR_FLAG) return { key: 'devices.kvx1.sensor_error' }
  if (s.flags & CALIBRATING_FLAG) return { key: 'devices.kvx1.calibrating' }
  if (s.flags & WARMUP_FLAG) return { key: 'devices.kvx1.warmup', params: { pct: s.warmupPct } }
  if (s.fwState === 1) return { key: 'devices.kvx1.streaming' }
  if (s.fwState === 2) return { key: 'devices.kvx1.calibrating' }
  return { key: 'devices.kvx1.ready' }
}

export function kvx1Tone(s: Kvx1Reading): Kvx1Tone {
  if (s.flags & SENSOR_ERROR_FLAG) return 'danger'
  if (s.flags & (CALIBRATING_FLAG | WARMUP_FLAG)) return 'warning'
  if (s.fwState === 1) return 'success'
  return 'neutral'
}

export function kvx1Tooltip(s: Kvx1Reading): string {
  return `KVX-1 warmup=${s.warmupPct}% flags=0x${s.flags.toString(16)} fw_state=${s.fwState}`
}

/** The connected KVX-1's latest status; null without one (or before its first). */
export function readKvx1Status(): Promise<Kvx1SensorStatus | null> {
  return invokeCommand('get_kvx1_sensor_status')
}
