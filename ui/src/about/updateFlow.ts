// The about page's manual update check and install: one state at a time,
// "idle", "checking", "available", "downloading", "uptodate" or "error".
import { reactive } from 'vue'
import {
  checkForUpdate, downloadAndInstall, restartApp, type DownloadEvent, type UpdateHandle,
} from '../backend/programCalls'
import { formatNumber } from '../ground/format'
import { storedUpdateChannel } from '../settings/updates'

export type UpdatePhase = 'idle' | 'checking' | 'available' | 'downloading' | 'uptodate' | 'error'

/** A text of the about messages with its values. */
export interface ProgressText {
  key: string
  params?: Record<string, string>
}

export interface UpdateCalls {
  check: (channel: string) => Promise<UpdateHandle | null>
  install: (update: UpdateHandle, onEvent: (e: DownloadEvent) => void) => Promise<void>
  restart: () => Promise<void>
}

const programCalls: UpdateCalls = { check: checkForUpdate, install: downloadAndInstall, restart: restartApp }

export function createUpdateFlow(calls: UpdateCalls = programCalls) {
  const state = reactive({
    phase: 'idle' as UpdatePhase,
    version: null as string | null,
    notes: null as string | null,
    progress: null as ProgressText | null,
    error: null as string | null,
    busy: false,
  })
  let handle: UpdateHandle | null = null

  function found(update: UpdateHandle | null): boolean {
    handle = update
    if (!update) {
      state.phase = 'uptodate'
      return false
    }
    state.phase = 'available'
    state.version = update.version
    state.notes = update.body
    return true
  }

  function failed(err: unknown) {
    handle = null
    state.phase = 'error'
    state.error = err instanceof Error ? err.message : String(err)
  }

  async function check(): Promise<void> {
    state.phase = 'checking'
    state.error = null
    try {
      found(await calls.check(storedUpdateChannel()))
    } catch (err) {
      failed(err)
    }
  }

  const mb = (bytes: number) => formatNumber(bytes / 1024 / 1024, 1)

  async function install(): Promise<void> {
    if (state.busy) return
    state.busy = true
    state.phase = 'downloading'
    state.progress = { key: 'about.starting_download' }
    try {
      if (!handle && !found(await calls.check(storedUpdateChannel()))) return
      state.phase = 'downloading'
      let received = 0
      let total = 0
      const shown = (): ProgressText =>
        total > 0
          ? { key: 'about.downloading_progress', params: { received: mb(received), total: mb(total) } }
          : { key: 'about.downloading_mb', params: { received: mb(received) } }
      await calls.install(handle!, (e) => {
        if (e.event === 'Started') {
          total = e.data.contentLength
          received = 0
          state.progress = total > 0 ? shown() : { key: 'about.downloading' }
        } else if (e.event === 'Progress') {
          received += e.data.chunkLength
          state.progress = shown()
        } else if (e.event === 'Finished') {
          state.progress = { key: 'about.installing' }
        }
      })
      state.progress = { key: 'about.installing' }
      await calls.restart()
    } catch (err) {
      failed(err)
    } finally {
      state.busy = false
    }
  }

  /** "Dismiss" and "Try again": back to the start. */
  function reset(): void {
    state.phase = 'idle'
    state.error = null
    state.progress = null
  }

  return { state, check, install, reset }
}
