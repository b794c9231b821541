// The interface's benchmarks: run with the interface's own build settings,
// one file at a time, never as part of the tests.
import { defineConfig } from 'vitest/config'
import base from '../vite.config'

export default defineConfig({
  ...base,
  test: {
    ...base.test,
    include: ['bench/**/*.perf.ts'],
    fileParallelism: false,
    testTimeout: 1_800_000,
  },
})
