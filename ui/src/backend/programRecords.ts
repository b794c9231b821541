// What the program itself (its window, updater and opener, not a back-end
// command) answers and tells the page.
import { bool, nullable, num, oneOf, record, text } from './shape'

/** A newer release found by an update check. `rid` identifies it for its download. */
export interface UpdateHandle {
  rid: number
  version: string
  currentVersion: string
  date: string | null
  body: string | null
}

/** "update-download": the progress of an update's download. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

/** "download-finished": the program saved (or failed to save) a download of
 *  the page into the user's Downloads folder. */
export interface DownloadFinished {
  /** The address the page downloaded (a blob: address). */
  url: string
  /** The name of the file written (the page's name, made safe and unique). */
  fileName: string
  ok: boolean
  /** Why the download failed; null when it succeeded. */
  error: string | null
}

export const updateHandle = nullable(record<UpdateHandle>('a release', { rid: num, version: text }))
export const downloadEvent = record<DownloadEvent>('a download step', { event: oneOf('Started', 'Progress', 'Finished') })
export const downloadFinished = record<DownloadFinished>('a finished download', { url: text, ok: bool })
