// A stored session's readings for the report, asked for as columns (fewer
// bytes than the list and read in one parse: a three-hour session is 10,800
// readings) and made into the readings' records here.
import { invokeCommand } from '../backend/door'
import { readingsFromColumns, type SessionReading } from '../backend/sessionRecords'

export async function storedReadings(sessionId: string): Promise<SessionReading[]> {
  return readingsFromColumns(await invokeCommand('get_session_readings_columns', { sessionId }))
}
