// Update state and the daily automatic check.
import { reactive } from 'vue'
import { logger } from '../ground/logger'
import { checkForUpdate } from '../backend/programCalls'
import { readSetting, writeSetting } from '../ground/storage'

export const AUTO_UPDATE_KEY = 'ventalora.autoUpdateEnabled'
export const LAST_UPDATE_CHECK_KEY = 'ventalora.lastUpdateCheck'
export const UPDATE_CHANNEL_KEY = 'ventalora.updateChannel'
export const ONE_DAY_MS = 86_400_000

export type UpdateChannel = 'stable' | 'alpha'

/** An update offered by the feed. */
export interface FoundUpdate {
  version: string
  date?: string | null
  body?: string | null
}

/** Asks the update feed for a newer release on a channel; null when there is none. */
export type UpdateChecker = (channel: UpdateChannel) => Promise<FoundUpdate | null>

export const updateState = reactive({
  autoUpdateEnabled: readSetting(AUTO_UPDATE_KEY) !== 'false',
  availableVersion: null as string | null,
})

// The program's updater; tests put their own in.
let checker: UpdateChecker = (channel) => checkForUpdate(channel)

export function setUpdateChecker(next: UpdateChecker): void {
  checker = next
}

export function setAutoUpdateEnabled(on: boolean): void {
  updateState.autoUpdateEnabled = on
  writeSetting(AUTO_UPDATE_KEY, on ? 'true' : 'false')
}

export function storedUpdateChannel(): UpdateChannel {
  return readSetting(UPDATE_CHANNEL_KEY) === 'alpha' ? 'alpha' : 'stable'
}

export function setUpdateChannel(channel: UpdateChannel): void {
  writeSetting(UPDATE_CHANNEL_KEY, channel)
}

/** One automatic check; the time is stored before the feed answers. */
export async function runUpdateCheck(now: number = Date.now()): Promise<void> {
  const channel = storedUpdateChannel()
  writeSetting(LAST_UPDATE_CHECK_KEY, String(now))
  try {
    const update = await checker(channel)
    updateState.availableVersion = update ? update.version : null
  } catch (err) {
    logger.warn('Auto-update check failed:', err)
  }
}

/** At most one automatic check a day, and none when switched off. */
export async function dailyUpdateCheck(now: number = Date.now()): Promise<void> {
  if (!updateState.autoUpdateEnabled) return
  const stored = readSetting(LAST_UPDATE_CHECK_KEY)
  const last = stored === null || stored.trim() === '' ? NaN : Number(stored)
  if (Number.isFinite(last) && now - last < ONE_DAY_MS) return
  await runUpdateCheck(now)
}
