// Links leave the program only for the system browser, and only for https
// addresses.
import { openUrl } from '../backend/programCalls'
import { logger } from './logger'

/** The normalised address when `text` is an absolute https URL, else null. */
export function safeExternalUrl(text: string): string | null {
  if (typeof text !== 'string') return null
  try {
    const url = new URL(text)
    return url.protocol === 'https:' && url.hostname !== '' ? url.href : null
  } catch {
    return null
  }
}

// The program's window offers the channel's transport; a plain browser does not.
function insideProgram(): boolean {
  return typeof window !== 'undefined' && window.qt?.webChannelTransport != null
}

/** Opens a safe address in the system browser (a new browsing context without
 *  opener and referrer outside the program); anything else is ignored. */
export function openExternal(text: string): void {
  const url = safeExternalUrl(text)
  if (url === null) return
  if (!insideProgram()) {
    window.open(url, '_blank', 'noopener,noreferrer')
    return
  }
  openUrl(url).catch((err) => logger.warn('Could not open link:', err))
}

/** For a click inside an element holding links: the nearest link around the
 *  clicked element goes to openExternal instead of being followed. */
export function interceptLinkClick(event: MouseEvent): void {
  const target = event.target
  if (!(target instanceof Element)) return
  const link = target.closest('a')
  if (!link) return
  event.preventDefault()
  openExternal(link.getAttribute('href') ?? '')
}
