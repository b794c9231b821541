import { createApp } from 'vue'
import './style.css'
import { installBridge } from './bridge'
import App from './frame/App.vue'
import { reportFirstScreen } from './frame/firstScreen'
import { currentLocale, i18n } from './frame/locale'
import { createAppRouter } from './router'

installBridge()
document.documentElement.lang = currentLocale()
const router = createAppRouter()
createApp(App).use(router).use(i18n).mount('#app')
void reportFirstScreen(router)
