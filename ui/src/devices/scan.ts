// Device scanning. The scan loop with automatic connection belongs to the
// device screens, which are not part of the program yet; until they are, a
// scan request only leaves a debug note.
import { logger } from '../frame/logger'

export async function scanDevices(): Promise<void> {
  logger.debug('[Devices] scan requested; scanning is not available yet')
}

export function stopScanning(): void {}
