import { readFileSync } from 'node:fs'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import { dropEmptyCssLayersPlugin } from './vite/dropEmptyCssLayers'

// The interface's tests run in a zone far from UTC (and with summer time),
// so a stored time read in the local zone instead of UTC shows up at once.
process.env.TZ = 'Pacific/Auckland'

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string }

// Shared chunks that every screen needs: the reactive runtime, the message
// tables' library and the bridge to the back end.
function sharedChunk(id: string): string | undefined {
  if (/[\\/]node_modules[\\/](vue|vue-router|@vue)[\\/]/.test(id)) return 'vue'
  if (/[\\/]node_modules[\\/](vue-i18n|@intlify)[\\/]/.test(id)) return 'vue-i18n'
  if (/[\\/]src[\\/]backend[\\/]bridge\.ts$/.test(id)) return 'bridge'
  return undefined
}

export default defineConfig({
  plugins: [vue(), tailwindcss(), dropEmptyCssLayersPlugin()],
  define: {
    // Every component uses the Composition API; the Options API stays out of the runtime.
    __VUE_OPTIONS_API__: false,
    __VUE_PROD_DEVTOOLS__: false,
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: false,
    __APP_VERSION__: JSON.stringify(pkg.version),
    // vue-i18n: composition API only; messages are compiled by our own
    // compiler (src/ground/messageFormat.ts), so the library's stays out.
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_JIT_COMPILATION__: true,
    __INTLIFY_DROP_MESSAGE_COMPILER__: true,
    __INTLIFY_PROD_DEVTOOLS__: false,
  },
  // Message tables as JSON.parse of one string: the engine reads that quicker
  // than the same object written out as a script.
  json: { stringify: true },
  build: {
    // The program embeds these files; keep them self-contained.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      output: { manualChunks: sharedChunk },
    },
  },
  test: {
    environment: 'jsdom',
    env: { TZ: 'Pacific/Auckland' },
    include: ['src/**/*.test.ts', 'i18n/**/*.test.ts', 'vite/**/*.test.ts'],
  },
})
