import { createApp } from 'vue'
import './style.css'
import { installBridge } from './bridge'
import App from './frame/App.vue'
import { currentLocale, i18n } from './frame/locale'
import { createAppRouter } from './router'

installBridge()
document.documentElement.lang = currentLocale()
createApp(App).use(createAppRouter()).use(i18n).mount('#app')
