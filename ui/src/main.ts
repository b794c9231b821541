import { createApp } from 'vue'
import './style.css'
import { installBridge } from './bridge'
import AppFrame from './frame/AppFrame.vue'

installBridge()
createApp(AppFrame).mount('#app')
