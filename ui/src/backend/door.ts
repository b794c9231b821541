// The interface's one door to the back end: every command is called and
// every event heard through these helpers (areas wrap them in their stores).
// Names and arguments are typed by the command and event maps, so a misspelt
// command does not compile; what comes in is read and checked here, so a
// caller gets the answer's or payload's type, never a JSON text to parse.
import { installBridge } from './bridge'
import { COMMANDS, type CommandArgList, type CommandName, type CommandResult } from './commands'
import { EVENTS, type EventName, type EventPayload } from './events'
import type { Answer } from './rows'
import { expectShape, type Shape } from './shape'

export type { CommandName } from './commands'
export type { EventName, EventPayload } from './events'

/** Calls a back-end command with camelCase arguments; resolves with its
 *  answer, read as its row says, and rejects with the command's error text
 *  (or, for an answer that is not what the row says, with what is wrong). */
export async function invokeCommand<N extends CommandName>(name: N, ...args: CommandArgList<N>): Promise<CommandResult<N>> {
  const raw = await installBridge().invoke(name, (args[0] ?? {}) as Record<string, unknown>)
  return (COMMANDS[name].answer as Answer<CommandResult<N>>).read(raw, name)
}

/** Subscribes to a back-end event; the handler gets the payload once it fits
 *  the event's shape (a payload that does not is logged and dropped). The
 *  returned function ends the subscription. */
export function listenEvent<E extends EventName>(name: E, handler: (payload: EventPayload<E>) => void): () => void {
  const shape = EVENTS[name] as Shape<EventPayload<E>>
  return installBridge().listen(name, (e) => {
    let payload: EventPayload<E>
    try {
      payload = expectShape(shape, e.payload, `The payload of "${name}"`)
    } catch (problem) {
      console.error(`[backend] ${String(problem)}`)
      return
    }
    handler(payload)
  })
}

/** Calls the program itself (its window, updater, opener: "plugin:AREA|NAME")
 *  over the same bridge; the answer is checked against `answer`. */
export async function callProgram<T>(name: `plugin:${string}`, answer: Shape<T>, args: Record<string, unknown> = {}): Promise<T> {
  return expectShape(answer, await installBridge().invoke(name, args), `The answer of ${name}`)
}
