// The dashboard's parts that its idle view does not draw: the dialogs (the
// device cards' own among them), the recording bar, the protocol runner and
// the live view. Each loads as a module of its own, so a start compiles only
// what its first screen shows.
// preloadDeferredParts() loads them all once that screen is up, so each
// draws at once, in the same tick, when it first opens.
import { defineAsyncComponent } from 'vue'
import { DevicePicker, PowerDiagnosticDialog, Vo2MasterSettingsDialog } from '../devices/deferredDialogs'

export const CalibrationModal = defineAsyncComponent(() => import('../calibration/CalibrationModal.vue'))
export const SessionStartDialog = defineAsyncComponent(() => import('../live/SessionStartDialog.vue'))
export const MetricsPanel = defineAsyncComponent(() => import('../live/tiles/MetricsPanel.vue'))
export const ProtocolRunner = defineAsyncComponent(() => import('../live/ProtocolRunner.vue'))
export const RecordingBar = defineAsyncComponent(() => import('../live/RecordingBar.vue'))
export const RpePrompt = defineAsyncComponent(() => import('../live/RpePrompt.vue'))

// An async wrapper keeps the component its own loader brought in and draws
// it synchronously from then on; loading a module by any other way still
// leaves the wrapper's first drawing a tick late. Vue gives the wrapper's
// loader as __asyncLoader (the deferred parts' test fails should it go).
type AsyncWrapper = { __asyncLoader: () => Promise<unknown> }

const parts = [
  CalibrationModal, SessionStartDialog, MetricsPanel, ProtocolRunner, RecordingBar, RpePrompt,
  DevicePicker, PowerDiagnosticDialog, Vo2MasterSettingsDialog,
] as unknown as AsyncWrapper[]

/** Loads every deferred part through its wrapper; resolves once all are in. */
export async function preloadDeferredParts(): Promise<void> {
  await Promise.all(parts.map((part) => part.__asyncLoader()))
}
