// Offers text the interface made as a file download. In the program's window
// the back end saves it into the Downloads folder and answers with the name
// of the file written ("download-finished"), which may differ from the name
// asked for when a file of that name exists already.
import { listenEvent } from '../backend/door'
import type { DownloadFinished } from '../backend/programRecords'

/** How long the program may take to save a download. */
export const DOWNLOAD_TIMEOUT_MS = 60_000

export interface DownloadDeps {
  /** Whether the program saves downloads (in its window) or the browser does. */
  inProgram: () => boolean
  listen: (handler: (payload: DownloadFinished) => void) => () => void
  timeoutMs: number
}

const programDeps: DownloadDeps = {
  inProgram: () => Boolean(window.qt?.webChannelTransport),
  listen: (handler) => listenEvent('download-finished', handler),
  timeoutMs: DOWNLOAD_TIMEOUT_MS,
}

/** Saves `text` (as UTF-8, unchanged) under `fileName`; resolves with the
 *  name of the file written, rejects with the reason it was not. */
export function downloadText(text: string, fileName: string, mediaType: string, deps: DownloadDeps = programDeps): Promise<string> {
  return downloadBlob(new Blob([text], { type: mediaType }), fileName, deps)
}

/** Saves bytes under `fileName`, the same way as `downloadText`. */
export function downloadBytes(bytes: Uint8Array<ArrayBuffer>, fileName: string, mediaType: string, deps: DownloadDeps = programDeps): Promise<string> {
  return downloadBlob(new Blob([bytes], { type: mediaType }), fileName, deps)
}

function downloadBlob(blob: Blob, fileName: string, deps: DownloadDeps): Promise<string> {
  const url = URL.createObjectURL(blob)
  const click = () => {
    const link = document.createElement('a')
    link.href = url
    link.download = fileName
    link.rel = 'noopener'
    link.style.display = 'none'
    document.body.appendChild(link)
    link.click()
    link.remove()
  }
  if (!deps.inProgram()) {
    click()
    // The browser reads the address after the click has been handled.
    setTimeout(() => URL.revokeObjectURL(url), deps.timeoutMs)
    return Promise.resolve(fileName)
  }
  return new Promise<string>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined
    const stop = deps.listen((finished) => {
      if (finished.url !== url) return
      end()
      if (finished.ok) resolve(finished.fileName)
      else reject(finished.error ?? 'Download failed')
    })
    function end() {
      stop()
      clearTimeout(timer)
      URL.revokeObjectURL(url)
    }
    timer = setTimeout(() => {
      end()
      reject('The download did not finish')
    }, deps.timeoutMs)
    click()
  })
}
