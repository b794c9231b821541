import { createApp } from 'vue'
import './style.css'
import { installBridge } from './backend/bridge'
import { preloadDeferredParts } from './dashboard/deferredParts'
import App from './shell/App.vue'
import { reportFirstScreen } from './shell/firstScreen'
import { i18n, startLocale } from './ground/locale'
import { createAppRouter } from './router'
import { loadDashboard } from './router/routes'
import { isLicenseAccepted } from './terms/licenseAcceptance'

installBridge()
// A start after the first one opens on the dashboard: its module loads while
// the first route asks the back end for the persons. A first start shows the
// setup, which comes with the interface.
if (isLicenseAccepted()) void loadDashboard().catch(() => {})
const router = createAppRouter()
// Installing the router starts the first navigation, whose guard asks the
// back end whether a person exists. The interface mounts in a later task, so
// that call has left before the rendering starts, and once the language's
// messages are in place (German is loaded first when it was chosen).
const app = createApp(App).use(router).use(i18n)
const nextTask = new Promise((resolve) => setTimeout(resolve))
void Promise.all([startLocale(), nextTask]).then(() => app.mount('#app'))
// The dashboard's dialogs and live view load once the first screen is shown
// (a part that could not load then is asked for again when it opens).
void reportFirstScreen(router).then(() => preloadDeferredParts().catch(() => {}))
