// The device cards' dialogs, each a module of its own that loads the first
// time it opens (or when the dashboard preloads its parts, see
// dashboard/deferredParts.ts, which preloads these very wrappers).
import { defineAsyncComponent } from 'vue'

export const DevicePicker = defineAsyncComponent(() => import('./DevicePicker.vue'))
export const PowerDiagnosticDialog = defineAsyncComponent(() => import('./PowerDiagnosticDialog.vue'))
export const Vo2MasterSettingsDialog = defineAsyncComponent(() => import('./Vo2MasterSettingsDialog.vue'))
