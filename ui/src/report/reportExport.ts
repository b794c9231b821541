// The report's three exports. JSON and CSV are the back end's texts (for the
// demo session, the interface's own, see demoExport.ts); EDF+ is written here. Each resolves
// with the name of the file saved, or rejects with the reason nothing was.
import { downloadBytes, downloadText } from '../ground/download'
import { appVersion } from '../backend/programCalls'
import { parseStoredTime } from '../ground/storedTime'
import { demoCsv, demoJson } from '../sessions/demo/demoExport'
import { DEMO_SESSION_ID } from '../sessions/demo/demoSession'
import type { RpeEntry, Session, SessionReading } from '../backend/sessionRecords'
import { exportSessionText, getRawSamples } from '../sessions/storedSessions'
import { buildEdf, type EdfInfo, type EdfRawSample } from './edf'
import { reportFileName } from './results'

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

export async function edfBytes({ session, readings, rpe, weightKg }: EdfExportInput): Promise<Uint8Array<ArrayBuffer>> {
  const version = await appVersion().catch(() => null)
  const raw: EdfRawSample[] = session.id === DEMO_SESSION_ID ? [] : await getRawSamples(session.id)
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
  const text = demo ? (kind === 'json' ? demoJson(session) : demoCsv()) : await exportSessionText(session.id, kind)
  return downloadText(text, name, REPORT_MEDIA_TYPES[kind])
}
