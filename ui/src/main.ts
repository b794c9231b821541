import { createApp } from 'vue'
import './style.css'
import { installBridge } from './bridge'
import App from './frame/App.vue'
import { reportFirstScreen } from './frame/firstScreen'
import { i18n, startLocale } from './frame/locale'
import { createAppRouter } from './router'

installBridge()
const router = createAppRouter()
// Installing the router starts the first navigation, whose guard asks the
// back end whether a person exists. The interface mounts in a later task, so
// that call has left before the rendering starts, and once the language's
// messages are in place (German is loaded first when it was chosen).
const app = createApp(App).use(router).use(i18n)
const nextTask = new Promise((resolve) => setTimeout(resolve))
void Promise.all([startLocale(), nextTask]).then(() => app.mount('#app'))
void reportFirstScreen(router)
