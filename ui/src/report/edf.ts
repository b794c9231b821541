// A session as an EDF+ file (continuous, "EDF+C"): one-second data records,
// the breath values held at 1 Hz, the raw analyser signals at 30 Hz when the
// session has them, and an annotation signal with one entry per breath and
// per exertion rating.
//
// Layout: a 256-byte main header, 256 bytes of signal header per signal
// (each field for all signals before the next field), then N records. Record
// k holds each signal's samples for second k as 16-bit little-endian
// integers, the annotation signal last: its time-keeping list "+k" first,
// then the breaths and ratings that begin in that second, zeros after them.
import { parseStoredTime } from '../ground/storedTime'
import type { SessionReading } from '../backend/sessionRecords'

export interface EdfInfo {
  startedAt: string
  durationSeconds: number | null
  name: string
  deviceName: string | null
  firmware: string | null
  appVersion: string | null
  weightKg: number | null
  rpe: readonly { second: number; value: number; stageName?: string | null }[]
}

export interface EdfRawSample {
  tMs: number
  devTMs: number
  o2Pct: number | null
  co2Pct: number | null
  rer: number | null
  dpPa: number | null
  phase: number | null
}

export interface EdfSignal {
  label: string
  unit: string
  transducer: string
  fs: number
  data: Float64Array
}

export type EdfResult = { ok: true; bytes: Uint8Array<ArrayBuffer> } | { ok: false; error: string }

const STEP_HOLD = 'breath-by-breath, step-hold 1 Hz'
const SAMPLED = 'sampled per breath, step-hold 1 Hz'
const RAW_FS = 30
const HOLD_LIMIT_S = 20
const RAW_HOLD_LIMIT_S = 0.2
const DIGITAL_MIN = -32768
const DIGITAL_MAX = 32767
const MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC']
/** A week of records: more is no breath-by-breath session but a broken duration. */
export const MAX_RECORDS = 7 * 24 * 3600

type ReadingField = keyof SessionReading

const BREATH_SIGNALS: { label: string; unit: string; transducer: string; field: ReadingField; optional?: true }[] = [
  { label: 'VO2', unit: 'mL/min', transducer: `STPD, ${STEP_HOLD}`, field: 'vo2MlMin' },
  { label: 'VCO2', unit: 'mL/min', transducer: `STPD, ${STEP_HOLD}`, field: 'vco2MlMin' },
  { label: 'RER', unit: '', transducer: `Haldane, ${STEP_HOLD}`, field: 'rer' },
  { label: 'VE', unit: 'L/min', transducer: `STPD, ${STEP_HOLD}`, field: 'veStpd' },
  { label: 'VT', unit: 'mL', transducer: `exhaled, ${STEP_HOLD}`, field: 'breathVolumeMl' },
  { label: 'RR', unit: '1/min', transducer: STEP_HOLD, field: 'respiratoryRate' },
  { label: 'FeO2', unit: '%', transducer: `mixed-expired, dry, ${STEP_HOLD}`, field: 'oxygenPct' },
  { label: 'FeCO2', unit: '%', transducer: `mixed-expired, dry, ${STEP_HOLD}`, field: 'carbonDioxidePct' },
  { label: 'EE', unit: 'kcal/min', transducer: `Weir, ${STEP_HOLD}`, field: 'caloriesPerMin' },
  { label: 'etO2', unit: '%', transducer: `end-tidal, dry, ${STEP_HOLD}`, field: 'endTidalO2Pct', optional: true },
  { label: 'etCO2', unit: '%', transducer: `end-tidal, dry, ${STEP_HOLD}`, field: 'endTidalCo2Pct', optional: true },
  { label: 'RER live', unit: '', transducer: `TLQ58 Live-RER, alveolar mean, ${STEP_HOLD}`, field: 'deviceRer', optional: true },
  { label: 'HR', unit: 'bpm', transducer: SAMPLED, field: 'heartRateBpm', optional: true },
  { label: 'Power', unit: 'W', transducer: SAMPLED, field: 'powerWatts', optional: true },
  { label: 'Cadence', unit: 'rpm', transducer: SAMPLED, field: 'cadenceRpm', optional: true },
]

const RAW_SIGNALS: { label: string; unit: string; transducer: string; field: keyof EdfRawSample }[] = [
  { label: 'O2', unit: '%', transducer: 'TLQ58 dry O2, raw 30 Hz', field: 'o2Pct' },
  { label: 'CO2', unit: '%', transducer: 'TLQ58 dry CO2, raw 30 Hz', field: 'co2Pct' },
  { label: 'dP', unit: 'Pa', transducer: 'SDP31 pneumotach, exhale > 0, raw 30 Hz', field: 'dpPa' },
  { label: 'RER raw', unit: '', transducer: 'TLQ58 Live-RER, raw 30 Hz', field: 'rer' },
  { label: 'Phase', unit: '', transducer: '0 idle, 1 inhale, 2 exhale', field: 'phase' },
]

const finiteOr0 = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** Printable ASCII only: every other character becomes "_". */
export function asciiOnly(text: string): string {
  return text.replace(/[^\x20-\x7e]/gu, '_')
}

/** A header token: trimmed, blanks and non-ASCII as "_", "X" when empty. */
export function headerToken(text: string | null): string {
  const token = asciiOnly((text ?? '').trim()).replace(/ /g, '_')
  return token === '' ? 'X' : token
}

/** The number as at most 8 characters of plain decimal text, or null when it does not fit. */
export function edfNumber(x: number): string | null {
  if (!Number.isFinite(x)) return null
  if (Number.isInteger(x) && Math.abs(x) < 10_000_000) return String(x === 0 ? 0 : x)
  for (let d = 6; d >= 0; d--) {
    let text = x.toFixed(d)
    if (!/^-?\d+(\.\d+)?$/.test(text)) return null
    if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '')
    if (text === '-0') text = '0'
    if (text.length <= 8) return text
  }
  return null
}

/** An onset or duration with 3 decimals, trailing zeros and point removed. */
export function talNumber(x: number): string {
  const text = x.toFixed(3).replace(/0+$/, '').replace(/\.$/, '')
  return text === '-0' ? '0' : text
}

function field(text: string, width: number): string {
  return asciiOnly(text).slice(0, width).padEnd(width, ' ')
}

/** Breath values held at 1 Hz: the latest breath at or before each second,
 *  0 before the first and more than 20 s after a breath. */
function stepHold(used: readonly SessionReading[], key: ReadingField, records: number): Float64Array {
  const out = new Float64Array(records)
  let i = -1
  for (let k = 0; k < records; k++) {
    while (i + 1 < used.length && used[i + 1].second <= k) i++
    if (i < 0 || k - used[i].second > HOLD_LIMIT_S) continue
    out[k] = finiteOr0(used[i][key])
  }
  return out
}

/** The raw samples on a 30-Hz grid, their analyser clock moved onto the
 *  recording's by the median offset. */
function rawGrid(samples: readonly EdfRawSample[], records: number): Float64Array[] {
  const valid = samples.filter((s) => isFiniteNumber(s.tMs) && isFiniteNumber(s.devTMs))
  const offsets = valid.map((s) => s.tMs - s.devTMs).sort((a, b) => a - b)
  const offset = offsets[Math.floor(offsets.length / 2)] ?? 0
  const timed = valid.map((s) => ({ s, time: (s.devTMs + offset) / 1000 })).sort((a, b) => a.time - b.time)
  const slots = RAW_FS * records
  const out = RAW_SIGNALS.map(() => new Float64Array(slots))
  let i = -1
  for (let j = 0; j < slots; j++) {
    const at = j / RAW_FS
    while (i + 1 < timed.length && timed[i + 1].time <= at) i++
    if (i < 0 || at - timed[i].time > RAW_HOLD_LIMIT_S) continue
    RAW_SIGNALS.forEach((signal, n) => (out[n][j] = finiteOr0(timed[i].s[signal.field])))
  }
  return out
}

interface Range {
  lo: number
  hi: number
  loText: string
  hiText: string
}

function physicalRange(data: Float64Array): Range | string {
  let lo = 0
  let hi = 0
  for (const v of data) {
    if (v < lo) lo = v
    if (v > hi) hi = v
  }
  if (hi - lo < 0.000001) hi = lo + 1
  lo = Math.floor(lo * 1000) / 1000
  hi = Math.ceil(hi * 1000) / 1000
  const loText = edfNumber(lo)
  if (loText === null) return `${lo} does not fit an EDF number field`
  const hiText = edfNumber(hi)
  if (hiText === null) return `${hi} does not fit an EDF number field`
  return { lo: Number(loText), hi: Number(hiText), loText, hiText }
}

/** The digital value of v in [lo, hi]: rounded half up, clamped to 16 bits. */
export function digitalValue(v: number, lo: number, hi: number): number {
  const d = Math.floor(((v - lo) / (hi - lo)) * 65535 - 32768 + 0.5)
  return Math.min(DIGITAL_MAX, Math.max(DIGITAL_MIN, d))
}

const encoder = new TextEncoder()

/** Control characters would end a TAL early: they become blanks. */
const annotationText = (text: string) => text.replace(/[\x00-\x1f\x7f]/g, ' ')

function tal(onset: number, duration: number, text: string): Uint8Array {
  const head = `+${talNumber(onset)}${duration > 0 ? `\x15${talNumber(duration)}` : ''}\x14`
  const body = encoder.encode(annotationText(text))
  const bytes = new Uint8Array(head.length + body.length + 2)
  bytes.set(encoder.encode(head), 0)
  bytes.set(body, head.length)
  bytes[head.length + body.length] = 0x14
  return bytes
}

function startParts(startedAt: string): { date: string; time: string; startdate: string } | null {
  const moment = parseStoredTime(startedAt)
  if (!moment) return null
  const two = (n: number) => String(n).padStart(2, '0')
  const year = moment.getFullYear()
  return {
    date: `${two(moment.getDate())}.${two(moment.getMonth() + 1)}.${two(year % 100)}`,
    time: `${two(moment.getHours())}.${two(moment.getMinutes())}.${two(moment.getSeconds())}`,
    startdate: `${two(moment.getDate())}-${MONTHS[moment.getMonth()]}-${String(year).padStart(4, '0')}`,
  }
}

/** The signals of a session in file order (without the annotation signal). */
export function edfSignals(used: readonly SessionReading[], rawSamples: readonly EdfRawSample[], records: number): EdfSignal[] {
  const signals: EdfSignal[] = []
  for (const s of BREATH_SIGNALS) {
    if (s.optional && !used.some((r) => isFiniteNumber(r[s.field]))) continue
    signals.push({ label: s.label, unit: s.unit, transducer: s.transducer, fs: 1, data: stepHold(used, s.field, records) })
  }
  if (rawSamples.length > 0) {
    const grids = rawGrid(rawSamples, records)
    RAW_SIGNALS.forEach((s, n) => signals.push({ label: s.label, unit: s.unit, transducer: s.transducer, fs: RAW_FS, data: grids[n] }))
  }
  return signals
}

export function buildEdf(info: EdfInfo, readings: readonly SessionReading[], rawSamples: readonly EdfRawSample[]): EdfResult {
  const start = startParts(info.startedAt)
  if (!start) return { ok: false, error: `The session's start time "${info.startedAt}" is not a time` }
  const used = readings.filter((r) => isFiniteNumber(r.vo2MlMin) && r.vo2MlMin > 0 && isFiniteNumber(r.second)).sort((a, b) => a.second - b.second)
  const lastSecond = used.length > 0 ? used[used.length - 1].second : 0
  const duration = isFiniteNumber(info.durationSeconds) ? info.durationSeconds : 0
  const records = Math.max(1, Math.ceil(Math.max(duration, lastSecond + 1)))
  if (records > MAX_RECORDS) return { ok: false, error: `${records} seconds are too long for an EDF export` }

  const signals = edfSignals(used, rawSamples, records)
  const ranges: Range[] = []
  for (const s of signals) {
    const range = physicalRange(s.data)
    if (typeof range === 'string') return { ok: false, error: range }
    ranges.push(range)
  }

  // Annotations per record: time keeping, then breaths, then ratings. Only
  // records with breaths or ratings keep a list; the time keeping of record
  // k is written as the records are (a long session has hundreds of
  // thousands of records, most without an annotation of their own).
  const annotated = new Map<number, Uint8Array[]>()
  const recordOf = (onset: number) => Math.min(records - 1, Math.max(0, Math.floor(onset)))
  const annotate = (onset: number, bytes: Uint8Array) => {
    const k = recordOf(onset)
    const list = annotated.get(k)
    if (list) list.push(bytes)
    else annotated.set(k, [bytes])
  }
  used.forEach((r, i) => {
    const dur = Math.max(0, finiteOr0(r.breathDurationS))
    const onset = Math.max(0, r.second - dur)
    annotate(onset, tal(onset, dur, `Breath ${i + 1}`))
  })
  for (const entry of info.rpe) {
    if (!isFiniteNumber(entry.value)) continue
    // A rating before the recording began is written at its start.
    const onset = Math.max(0, finiteOr0(entry.second))
    const stage = entry.stageName ? ` (${entry.stageName})` : ''
    annotate(onset, tal(onset, 0, `RPE ${entry.value}${stage}`))
  }
  const timeKeeping = (k: number) => encoder.encode(`+${k}\x14\x14\x00`)
  // The longest time keeping is the last record's.
  let largest = Math.max(2, timeKeeping(records - 1).length)
  for (const [k, list] of annotated) largest = Math.max(largest, list.reduce((n, b) => n + b.length, timeKeeping(k).length))
  const m = Math.ceil(largest / 2)

  const ns = signals.length + 1
  const headerBytes = 256 * (ns + 1)
  const dataBytes = signals.reduce((n, s) => n + 2 * s.fs, 0)
  const recordBytes = dataBytes + 2 * m

  const weight = isFiniteNumber(info.weightKg) && info.weightKg > 0 ? ` Weight_${info.weightKg}kg` : ''
  const equipment = headerToken([info.deviceName, info.firmware].filter((p) => p !== null && p !== undefined && p.trim() !== '').join('_'))
  const labels = [...signals.map((s) => s.label), 'EDF Annotations']
  const column = (values: string[], width: number) => values.map((v) => field(v, width)).join('')
  const header =
    field('0', 8) +
    field(`X X X X${weight}`, 80) +
    field(`Startdate ${start.startdate} X X ${equipment} Ventalora_${headerToken(info.appVersion)}`, 80) +
    field(start.date, 8) +
    field(start.time, 8) +
    field(String(headerBytes), 8) +
    field('EDF+C', 44) +
    field(String(records), 8) +
    field('1', 8) +
    field(String(ns), 4) +
    column(labels, 16) +
    column([...signals.map((s) => s.transducer), ''], 80) +
    column([...signals.map((s) => s.unit), ''], 8) +
    column([...ranges.map((r) => r.loText), '-1'], 8) +
    column([...ranges.map((r) => r.hiText), '1'], 8) +
    column(labels.map(() => String(DIGITAL_MIN)), 8) +
    column(labels.map(() => String(DIGITAL_MAX)), 8) +
    column(labels.map(() => ''), 80) +
    column([...signals.map((s) => String(s.fs)), String(m)], 8) +
    column(labels.map(() => ''), 32)

  const bytes = new Uint8Array(headerBytes + records * recordBytes)
  for (let i = 0; i < header.length; i++) bytes[i] = header.charCodeAt(i)
  const view = new DataView(bytes.buffer)
  for (let k = 0; k < records; k++) {
    let at = headerBytes + k * recordBytes
    signals.forEach((s, n) => {
      const { lo, hi } = ranges[n]
      const from = k * s.fs
      for (let j = 0; j < s.fs; j++, at += 2) view.setInt16(at, digitalValue(s.data[from + j], lo, hi), true)
    })
    const keeping = timeKeeping(k)
    bytes.set(keeping, at)
    at += keeping.length
    for (const list of annotated.get(k) ?? []) {
      bytes.set(list, at)
      at += list.length
    }
  }
  return { ok: true, bytes }
}
