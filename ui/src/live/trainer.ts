// The controllable trainer during a session: the stage's power in ERG mode,
// free ride without one, and its release at the stop. Nothing is sent unless
// the trainer accepts a target power; a refused command is only logged.
import { deviceState } from '../devices/deviceState'
import { invokeCommand } from '../backend/door'
import { errorText, logger } from '../ground/logger'
import type { ProtocolStage } from '../protocols/protocol'

export async function pushTrainerTarget(stage: ProtocolStage | null): Promise<void> {
  if (!deviceState.ftmsAvailable) return
  if (stage?.targetWatts === undefined) {
    await invokeCommand('set_trainer_free_ride').catch((e) => logger.warn(`[FTMS] Failed to set free-ride: ${errorText(e)}`))
  } else {
    await invokeCommand('set_trainer_target_power', { watts: stage.targetWatts }).catch((e) =>
      logger.warn(`[FTMS] Failed to set target power: ${errorText(e)}`),
    )
  }
}

export async function releaseTrainer(): Promise<void> {
  if (!deviceState.ftmsAvailable) return
  await invokeCommand('stop_trainer_control').catch((e) =>
    logger.warn(`[FTMS] Failed to release trainer control: ${errorText(e)}`),
  )
}
