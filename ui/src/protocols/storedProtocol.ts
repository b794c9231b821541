// A test protocol as a session keeps it: JSON text, stored as the interface
// wrote it (with its jumps and any stages added while it ran).
import { listOf, parseJsonText, record } from '../backend/shape'
import type { ProtocolConfig, ProtocolStage } from './protocol'

const storedProtocol = record<ProtocolConfig>('a protocol', { stages: listOf(record<ProtocolStage>('a stage')) })

/** The protocol a stored text holds; null without one, or for a text that is
 *  no protocol (not JSON, or without its list of stages). */
export function protocolFromText(text: string | null | undefined): ProtocolConfig | null {
  if (!text) return null
  try {
    return parseJsonText(storedProtocol, text, 'The stored protocol')
  } catch {
    return null
  }
}

/** The stored text laid out for reading (two-space indents); null without one
 *  or when it is not JSON. */
export function protocolTextForReading(text: string | null | undefined): string | null {
  if (!text) return null
  try {
    return JSON.stringify(JSON.parse(text), null, 2)
  } catch {
    return null
  }
}
