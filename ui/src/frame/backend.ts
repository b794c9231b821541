// The two helpers through which every screen reaches the back end.
import { installBridge } from '../bridge'

/** Calls a back-end command with camelCase arguments; resolves with its result
 *  (a "JSON text" result is a string that the caller parses). */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return installBridge().invoke<T>(name, args)
}

/** Subscribes to a back-end event; the handler gets the payload. */
export function listenEvent<T = unknown>(name: string, handler: (payload: T) => void): () => void {
  return installBridge().listen<T>(name, (e) => handler(e.payload))
}
