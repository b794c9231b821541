// The stored-session commands as the screens call them: the list, one
// session with its readings and raw samples, its name, notes, protocol and
// ratings, its deletion and its exports; and the ratings stored with it.
import { invokeCommand } from '../backend/door'
import type { RawSample, RpeEntry, Session, SessionReading } from '../backend/sessionRecords'
import { finiteOrNull } from '../ground/numbers'
import type { ExportKind } from './sessionRows'

/** The sessions of a person (every session without one), newest first. */
export function listSessions(personId: string | null): Promise<Session[]> {
  return invokeCommand('list_sessions', { personId })
}

/** The session, or null when there is none with this id. */
export function getSession(sessionId: string): Promise<Session | null> {
  return invokeCommand('get_session', { sessionId })
}

export function getSessionReadings(sessionId: string): Promise<SessionReading[]> {
  return invokeCommand('get_session_readings', { sessionId })
}

export function getRawSamples(sessionId: string): Promise<RawSample[]> {
  return invokeCommand('get_session_raw_samples', { sessionId })
}

export async function deleteSession(sessionId: string): Promise<void> {
  await invokeCommand('delete_session', { sessionId })
}

export async function renameSession(sessionId: string, name: string): Promise<void> {
  await invokeCommand('update_session_name', { sessionId, name })
}

export async function describeSession(sessionId: string, description: string): Promise<void> {
  await invokeCommand('update_session_description', { sessionId, description })
}

/** Stores the session's ratings (as JSON text). */
export async function saveRatings(sessionId: string, entries: readonly RpeEntry[]): Promise<void> {
  await invokeCommand('save_session_rpe', { sessionId, rpeData: JSON.stringify(entries) })
}

/** The back end writes the export into the Downloads folder; resolves with the name of the file written. */
export function saveSessionExport(sessionId: string, format: ExportKind): Promise<string> {
  return invokeCommand('save_session_export', { sessionId, format })
}

/** The export's document itself. */
export function exportSessionText(sessionId: string, format: ExportKind): Promise<string> {
  return format === 'json' ? invokeCommand('export_session_json', { sessionId }) : invokeCommand('export_session_csv', { sessionId })
}

/** The ratings a session keeps (`rpeData`), those with a finite second and
 *  value; none when there are none or the text is no list. */
export function storedRatings(rpeData: string | null | undefined): RpeEntry[] {
  let value: unknown
  try {
    value = JSON.parse(rpeData ?? '[]')
  } catch {
    return []
  }
  if (!Array.isArray(value)) return []
  return value.filter(
    (e): e is RpeEntry => e !== null && typeof e === 'object' && finiteOrNull(e.second) !== null && finiteOrNull(e.value) !== null,
  )
}
