// The calls the page makes to the program itself rather than to a back-end
// command: its version, the updater, the restart and the link opener. They
// travel over the same bridge as the commands, named "plugin:AREA|NAME".
import { installBridge } from '../bridge'

/** A newer release found by an update check. `rid` identifies it for its download. */
export interface UpdateHandle {
  rid: number
  version: string
  currentVersion: string
  date: string | null
  body: string | null
}

/** The download's progress, as the program reports it. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

export function appVersion(): Promise<string> {
  return installBridge().invoke<string>('plugin:app|version')
}

/** Asks the update feed for a newer release, sending the channel with the request. */
export function checkForUpdate(channel: string): Promise<UpdateHandle | null> {
  return installBridge().invoke<UpdateHandle | null>('plugin:updater|check', { channel })
}

/** Downloads, verifies and installs a found release, reporting its progress. */
export async function downloadAndInstall(update: UpdateHandle, onEvent: (e: DownloadEvent) => void): Promise<void> {
  const bridge = installBridge()
  const stop = bridge.listen<DownloadEvent>('update-download', (e) => onEvent(e.payload))
  try {
    await bridge.invoke<null>('plugin:updater|download_and_install', { rid: update.rid })
  } finally {
    stop()
  }
}

export function restartApp(): Promise<void> {
  return installBridge().invoke<null>('plugin:process|restart').then(() => undefined)
}

/** Opens an address in the system browser; the program applies its own rule too. */
export function openUrl(url: string): Promise<void> {
  return installBridge().invoke<null>('plugin:opener|open_url', { url }).then(() => undefined)
}
