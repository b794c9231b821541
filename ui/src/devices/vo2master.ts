// The VO2 Master as the interface knows it: the latest status the back end
// sent ("vo2master-status" or a fetch), and the sizes stored for the next
// connect. The status listener is registered once per interface run.
import { reactive } from 'vue'
import { invokeCommand, listenEvent } from '../frame/backend'
import { errorText } from '../frame/logger'

export interface Vo2MasterMessage {
  code: number
  severity: string
  text: string | null
}

export interface Vo2MasterStatus {
  modelNumber?: string | null
  firmwareRevision?: string | null
  firmwareVersion?: string | null
  firmwareSupported?: boolean | null
  deviceState?: string | null
  calibrationStatus?: string | null
  tankStatus?: number | null
  lastMessage?: Vo2MasterMessage | null
  venturi?: string
  mask?: string
  venturiCode?: number
  maskCode?: number
  venturiEcho?: number | null
  maskEcho?: number | null
  reportingModeEcho?: number | null
  settingsMismatch?: boolean
  referenceIssues?: string[]
  droppedFrameCount?: number
  [key: string]: unknown
}

export const VENTURI_CHOICES = ['medium', 'resting'] as const
export const MASK_CHOICES = ['petite', 'x_small', 'small', 'medium', 'large'] as const
export const VENTURI_NAMES = ['small', 'medium', 'large', 'extra_large', 'resting'] as const
export const MASK_NAMES = ['petite', 'x_small', 'small', 'medium', 'large'] as const

export const vo2masterStore = reactive({ status: null as Vo2MasterStatus | null })

let listening: Promise<void> | null = null

function asStatus(payload: unknown): Vo2MasterStatus | null {
  const value = typeof payload === 'string' ? JSON.parse(payload) : payload
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Vo2MasterStatus) : null
}

/** Asks the back end for the status; a failure leaves the held one. */
export async function fetchVo2MasterStatus(): Promise<void> {
  try {
    vo2masterStore.status = asStatus(await invokeCommand('get_vo2master_status'))
  } catch (err) {
    console.warn(`[VO2 Master] status fetch failed: ${errorText(err)}`)
  }
}

/** Registers the status listener on the first call, then fetches once;
 *  later calls answer the same promise. */
export function startVo2MasterListener(): Promise<void> {
  listening ??= (async () => {
    try {
      listenEvent('vo2master-status', (payload) => {
        try {
          vo2masterStore.status = asStatus(payload)
        } catch {
          vo2masterStore.status = null
        }
      })
    } catch (err) {
      console.warn(`[VO2 Master] status listener failed: ${errorText(err)}`)
    }
    await fetchVo2MasterStatus()
  })()
  return listening
}

/** After a VO2 Master connect: listen (which fetches the first time), or fetch anew. */
export async function followVo2MasterStatus(): Promise<void> {
  if (listening === null) return startVo2MasterListener()
  await listening
  await fetchVo2MasterStatus()
}

export function clearVo2MasterStatus(): void {
  vo2masterStore.status = null
}

/** The stored sizes, {venturi, mask} by name. */
export async function loadVo2MasterSettings(): Promise<{ venturi: string; mask: string }> {
  const answer = await invokeCommand('get_vo2master_settings')
  const value = (typeof answer === 'string' ? JSON.parse(answer) : answer) as Record<string, unknown> | null
  if (typeof value?.venturi !== 'string' || typeof value?.mask !== 'string') throw new Error('No VO2 Master settings')
  return { venturi: value.venturi, mask: value.mask }
}

export async function saveVo2MasterSettings(venturi: string, mask: string): Promise<void> {
  await invokeCommand('update_vo2master_settings', { venturi, mask })
}

/** Forgets the listener (tests start each case fresh). */
export function resetVo2MasterModule(): void {
  listening = null
  vo2masterStore.status = null
}
