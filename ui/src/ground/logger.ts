// The interface's one console logger: debug and info are silent in the
// program; warnings and errors reach the browser console.
type LogFn = (...args: unknown[]) => void

const silent: LogFn = () => {}

export const logger: { debug: LogFn; info: LogFn; warn: LogFn; error: LogFn } = {
  debug: silent,
  info: silent,
  warn: (...args) => console.warn(...args),
  error: (...args) => console.error(...args),
}

/** The text of a failure as a log line shows it: an Error's message, or the value itself. */
export const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))
