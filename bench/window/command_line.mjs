// The command line of the window benchmarks: `node bench/window/X.mjs
// [PROGRAM] [--name VALUE ...] [--flag ...]`. PROGRAM is the program file to
// start, build/ventalora by default.
import { spawnSync } from 'node:child_process'
import { join, resolve } from 'node:path'

export const root = resolve(import.meta.dirname, '..', '..')
export const args = process.argv.slice(2)

/** The number given after `name`, or `fallback`. */
export function option(name, fallback) {
  const at = args.indexOf(name)
  return at >= 0 ? Number(args[at + 1]) : fallback
}

/** The program file: the first argument that is neither an option nor its value. */
export const programPath = resolve(
  args.find((a, i) => !a.startsWith('--') && !args[i - 1]?.startsWith('--')) ?? join(root, 'build', 'ventalora'),
)

/** Without a display, runs this benchmark again under a virtual one and exits with its status. */
export function againUnderXvfb(screen = '1400x1000x24') {
  if (process.env.DISPLAY) return
  const again = spawnSync('xvfb-run', ['-a', '-s', `-screen 0 ${screen}`, process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  })
  process.exit(again.status ?? 1)
}
