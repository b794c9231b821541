// The session JSON document the way the program's back end writes it: eight
// members in byte order (analyser events, app, export time, person, raw
// samples, readings, session, version), every object's keys sorted, the
// stored protocol configuration embedded as JSON when it is JSON.
import { READING_INTEGER_KEYS, SESSION_INTEGER_KEYS, type Session, type SessionReading } from '../session'
import { JsonFloat, parseJsonKeepingNumbers, writePrettyJson, type JsonValue } from './jsonText'

function numberValue(value: number | null, whole: boolean): JsonValue {
  if (value === null || value === undefined) return null
  return whole ? value : new JsonFloat(value)
}

export function readingValue(reading: SessionReading): JsonValue {
  const whole = new Set<string>(READING_INTEGER_KEYS)
  return Object.fromEntries(Object.entries(reading).map(([key, v]) => [key, numberValue(v as number | null, whole.has(key))]))
}

export function sessionValue(session: Session): JsonValue {
  const whole = new Set<string>(SESSION_INTEGER_KEYS)
  const out: { [key: string]: JsonValue } = {}
  for (const [key, v] of Object.entries(session)) {
    out[key] = typeof v === 'number' ? numberValue(v, whole.has(key)) : (v as JsonValue)
  }
  if (typeof session.protocolConfig === 'string') {
    try {
      out.protocolConfig = parseJsonKeepingNumbers(session.protocolConfig)
    } catch {
      // Not JSON: exported as the stored text.
    }
  }
  return out
}

export interface SessionDocument {
  session: Session
  person: JsonValue
  readings: readonly SessionReading[]
  analyzerEvents: JsonValue[]
  rawSamples: JsonValue[]
  exportedAt: string
  app: string
  version: string
}

export function sessionJson(doc: SessionDocument): string {
  return writePrettyJson({
    analyzer_events: doc.analyzerEvents,
    app: doc.app,
    exported_at: doc.exportedAt,
    person: doc.person,
    raw_samples: doc.rawSamples,
    readings: doc.readings.map(readingValue),
    session: sessionValue(doc.session),
    version: doc.version,
  })
}
