// The VO2 Master as the interface knows it: the latest status the back end
// sent ("vo2master-status" or a fetch), and the sizes stored for the next
// connect. The status listener is registered once per interface run.
import { reactive } from 'vue'
import type { Vo2MasterSettings, Vo2MasterStatus } from '../backend/deviceRecords'
import { invokeCommand, listenEvent } from '../backend/door'
import { errorText } from '../ground/logger'

export type { Vo2MasterMessage, Vo2MasterStatus } from '../backend/deviceRecords'

export const VENTURI_CHOICES = ['medium', 'resting'] as const
export const MASK_CHOICES = ['petite', 'x_small', 'small', 'medium', 'large'] as const
export const VENTURI_NAMES = ['small', 'medium', 'large', 'extra_large', 'resting'] as const
export const MASK_NAMES = ['petite', 'x_small', 'small', 'medium', 'large'] as const

export const vo2masterStore = reactive({ status: null as Vo2MasterStatus | null })

let listening: Promise<void> | null = null

/** Asks the back end for the status; a failure leaves the held one. */
export async function fetchVo2MasterStatus(): Promise<void> {
  try {
    vo2masterStore.status = await invokeCommand('get_vo2master_status')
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
        vo2masterStore.status = payload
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
export function loadVo2MasterSettings(): Promise<Vo2MasterSettings> {
  return invokeCommand('get_vo2master_settings')
}

export async function saveVo2MasterSettings(venturi: string, mask: string): Promise<void> {
  await invokeCommand('update_vo2master_settings', { venturi, mask })
}

/** Forgets the listener (tests start each case fresh). */
export function resetVo2MasterModule(): void {
  listening = null
  vo2masterStore.status = null
}
