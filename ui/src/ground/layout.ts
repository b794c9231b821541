import { reactive } from 'vue'

export const layoutState = reactive({ fullscreen: false })

export function toggleFullscreen(): void {
  layoutState.fullscreen = !layoutState.fullscreen
}

export function exitFullscreen(): void {
  layoutState.fullscreen = false
}
