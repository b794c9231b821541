// The music styles the start dialog offers, and the stored choice.
import { readSetting, writeSetting } from '../ground/storage'

export interface MusicStyle {
  id: string
  label: string
}

export const MUSIC_STYLES: readonly MusicStyle[] = [{ id: 'liquid', label: 'Liquid DnB' }]
export const SESSION_MUSIC_KEY = 'ventalora.sessionMusic'

export const isMusicStyle = (id: unknown): id is string => typeof id === 'string' && MUSIC_STYLES.some((s) => s.id === id)

/** The stored style when it is one we offer, else null (no music). */
export function storedMusicStyle(): string | null {
  const value = readSetting(SESSION_MUSIC_KEY)
  return isMusicStyle(value) ? value : null
}

export function storeMusicStyle(style: string | null): void {
  writeSetting(SESSION_MUSIC_KEY, style ?? 'off')
}

/** Music plays with a protocol, except the resting-rate one. */
export const musicAllowed = (type: string | null | undefined) => !!type && type !== 'rmr'
