// The dashboard's parts that its idle view does not draw: the dialogs, the
// recording bar, the protocol runner and the live view. Each loads as a
// module of its own, so a start compiles only what its first screen shows.
// preloadDeferredParts() loads them all once that screen is up, so none of
// them waits for its code when it first opens.
import { defineAsyncComponent } from 'vue'

const loaders = {
  calibrationModal: () => import('../calibration/CalibrationModal.vue'),
  sessionStartDialog: () => import('../protocols/SessionStartDialog.vue'),
  metricsPanel: () => import('../live/tiles/MetricsPanel.vue'),
  protocolRunner: () => import('../live/ProtocolRunner.vue'),
  recordingBar: () => import('../live/RecordingBar.vue'),
  rpePrompt: () => import('../live/RpePrompt.vue'),
  devicePicker: () => import('../devices/DevicePicker.vue'),
  powerDiagnosticDialog: () => import('../devices/PowerDiagnosticDialog.vue'),
  vo2MasterSettingsDialog: () => import('../devices/Vo2MasterSettingsDialog.vue'),
}

export const CalibrationModal = defineAsyncComponent(loaders.calibrationModal)
export const SessionStartDialog = defineAsyncComponent(loaders.sessionStartDialog)
export const MetricsPanel = defineAsyncComponent(loaders.metricsPanel)
export const ProtocolRunner = defineAsyncComponent(loaders.protocolRunner)
export const RecordingBar = defineAsyncComponent(loaders.recordingBar)
export const RpePrompt = defineAsyncComponent(loaders.rpePrompt)
export const DevicePicker = defineAsyncComponent(loaders.devicePicker)
export const PowerDiagnosticDialog = defineAsyncComponent(loaders.powerDiagnosticDialog)
export const Vo2MasterSettingsDialog = defineAsyncComponent(loaders.vo2MasterSettingsDialog)

/** Loads every deferred part; resolves once all are in. */
export async function preloadDeferredParts(): Promise<void> {
  await Promise.all(Object.values(loaders).map((load) => load()))
}
