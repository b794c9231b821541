// Builds bench/windowEntry.ts into one script for the program's window
// (bench/window/live_tiles.mjs), with the interface's own settings.
import { resolve } from 'node:path'
import { defineConfig } from 'vite'
import base from '../vite.config'

export default defineConfig({
  plugins: base.plugins,
  define: { ...base.define, 'process.env.NODE_ENV': JSON.stringify('production') },
  build: {
    outDir: resolve(import.meta.dirname, '..', '..', 'build', 'bench-live-tiles'),
    emptyOutDir: true,
    lib: { entry: resolve(import.meta.dirname, 'windowEntry.ts'), formats: ['iife'], name: 'liveTilesBenchEntry', fileName: () => 'live-tiles.js' },
  },
})
