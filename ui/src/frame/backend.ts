// The interface's one door to the back end: every screen calls commands and
// listens to events through these two helpers. Names, arguments and results
// are typed by the command map, so a misspelt command does not compile.
import { installBridge } from '../bridge'
import type { CommandArgList, CommandName, CommandResult, EventName, Events } from './commands'

export type { CommandName, EventName } from './commands'

/** Calls a back-end command with camelCase arguments; resolves with its result
 *  (a "JSON text" result is a string that the caller parses) and rejects with
 *  the command's error text. */
export function invokeCommand<N extends CommandName>(name: N, ...args: CommandArgList<N>): Promise<CommandResult<N>> {
  return installBridge().invoke<CommandResult<N>>(name, (args[0] ?? {}) as Record<string, unknown>)
}

/** Subscribes to a back-end event; the handler gets the payload. The returned
 *  function ends the subscription. */
export function listenEvent<E extends EventName>(name: E, handler: (payload: Events[E]) => void): () => void {
  return installBridge().listen<Events[E]>(name, (e) => handler(e.payload))
}
