// The report's three exports. JSON and CSV are the back end's texts (for the
// demo session, the interface's own, see demoExport.ts); EDF+ is written here. Each resolves
// with the name of the file saved, or rejects with the reason nothing was.
import { invokeCommand } from '../frame/backend'
import { downloadBytes, downloadText } from '../frame/download'
import { appVersion } from '../frame/programCalls'
import { parseStoredTime } from '../frame/storedTime'
import { demoCsv, demoJson } from '../sessions/demo/demoExport'
import { DEMO_SESSION_ID } from '../sessions/demo/demoSession'
import type { Session, SessionReading } from '../sessions/session'
import { buildEdf, type EdfInfo, type EdfRawSample } from './edf'
import { reportFileName } from './results'
import type { RpeEntry } from '../live/liveSession'

export type ReportExportKind = 'json' | 'csv' | 'edf'

export const REPORT_MEDIA_TYPES: Record<ReportExportKind, string> = {
  json: 'application/json',
  csv: 'text/csv',
  edf: 'application/octet-stream',
}

export function exportFileName(session: Session | null, id: string, ext: ReportExportKind): string {
  return reportFileName(session, id, ext, session ? parseStoredTime(session.startedAt) : null)
}

export interface EdfExportInput {
  session: Session
  readings: readonly SessionReading[]
  rpe: readonly RpeEntry[]
  /** The weight of the session's own person, when known. */
  weightKg: number | null
}

/** The parsed raw samples of a session; anything that is not a list of records fails. */
export function parseRawSamples(text: string): EdfRawSample[] {
  const value: unknown = JSON.parse(text)
  if (!Array.isArray(value)) throw new Error('The raw samples are not a list')
  return value as EdfRawSample[]
}

export async function edfBytes({ session, readings, rpe, weightKg }: EdfExportInput): Promise<Uint8Array<ArrayBuffer>> {
  const version = await appVersion().catch(() => null)
  const raw = session.id === DEMO_SESSION_ID ? [] : parseRawSamples(await invokeCommand('get_session_raw_samples', { sessionId: session.id }))
  const info: EdfInfo = {
    startedAt: session.startedAt,
    durationSeconds: session.durationSeconds,
    name: session.name,
    deviceName: session.spiroDeviceName,
    firmware: session.spiroFirmware,
    appVersion: version,
    weightKg,
    rpe,
  }
  const result = buildEdf(info, readings, raw)
  if (!result.ok) throw new Error(result.error)
  return result.bytes
}

export async function saveReportExport(kind: ReportExportKind, input: EdfExportInput): Promise<string> {
  const { session } = input
  const name = exportFileName(session, session.id, kind)
  if (kind === 'edf') return downloadBytes(await edfBytes(input), name, REPORT_MEDIA_TYPES.edf)
  const demo = session.id === DEMO_SESSION_ID
  const text =
    kind === 'json'
      ? demo ? demoJson(session) : await invokeCommand('export_session_json', { sessionId: session.id })
      : demo ? demoCsv() : await invokeCommand('export_session_csv', { sessionId: session.id })
  return downloadText(text, name, REPORT_MEDIA_TYPES[kind])
}
