// What the session list shows in its columns, and the names its downloads get.
import type { Session } from '../backend/sessionRecords'
import { DEMO_SESSION_ID } from './demo/demoSession'

export type ExportKind = 'json' | 'csv'

export const EXPORT_MEDIA_TYPES: Record<ExportKind, string> = {
  json: 'application/json',
  csv: 'text/csv',
}

/** "ventalora-session-{id}.json" or ".csv". */
export function exportFileName(sessionId: string, kind: ExportKind): string {
  return `ventalora-session-${sessionId}.${kind}`
}

/** "--" for a missing or zero duration, else minutes (two digits at least,
 *  not limited to two) and seconds: 3725 s is "62:05". */
export function durationText(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds === 0) return '--'
  const whole = Math.max(0, Math.trunc(seconds))
  const minutes = Math.floor(whole / 60)
  return `${String(minutes).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`
}

/** The message key of an activity type; types without their own text are "general". */
export function activityKey(activityType: string): string {
  return ['cycling', 'running', 'rest'].includes(activityType) ? `sessions.activity.${activityType}` : 'sessions.activity.general'
}

export function isDemoRow(session: Pick<Session, 'id' | 'spiroIsDemo' | 'hrIsDemo' | 'powerIsDemo'>): boolean {
  return session.id === DEMO_SESSION_ID || session.spiroIsDemo || session.hrIsDemo || session.powerIsDemo
}

/** The route of a row's report: the demo session has its own. */
export function reportPath(session: Pick<Session, 'id'>): string {
  return session.id === DEMO_SESSION_ID ? '/sessions/demo' : `/sessions/${encodeURIComponent(session.id)}`
}
