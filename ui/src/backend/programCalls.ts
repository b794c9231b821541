// The calls the page makes to the program itself rather than to a back-end
// command: its version, the updater, the restart and the link opener. They
// travel over the same bridge as the commands, named "plugin:AREA|NAME".
import { callProgram, listenEvent } from './door'
import { updateHandle, type DownloadEvent, type UpdateHandle } from './programRecords'
import { none, text } from './shape'

export type { DownloadEvent, UpdateHandle } from './programRecords'

export function appVersion(): Promise<string> {
  return callProgram('plugin:app|version', text)
}

/** Asks the update feed for a newer release, sending the channel with the request. */
export function checkForUpdate(channel: string): Promise<UpdateHandle | null> {
  return callProgram('plugin:updater|check', updateHandle, { channel })
}

/** Downloads, verifies and installs a found release, reporting its progress. */
export async function downloadAndInstall(update: UpdateHandle, onEvent: (e: DownloadEvent) => void): Promise<void> {
  const stop = listenEvent('update-download', onEvent)
  try {
    await callProgram('plugin:updater|download_and_install', none, { rid: update.rid })
  } finally {
    stop()
  }
}

export function restartApp(): Promise<void> {
  return callProgram('plugin:process|restart', none).then(() => undefined)
}

/** Opens an address in the system browser; the program applies its own rule too. */
export function openUrl(url: string): Promise<void> {
  return callProgram('plugin:opener|open_url', none, { url }).then(() => undefined)
}
