// Local storage access that never throws: a storage that cannot be read
// behaves like an empty one, and a failed write is only logged.
import { logger } from './logger'

export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value)
  } catch (err) {
    logger.warn(`Could not store ${key}:`, err)
  }
}
