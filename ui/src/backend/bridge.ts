// The page's bridge to the program. The program exposes a QWebChannel object
// "backend" (the channel is opened by /channel.js as the page starts); on top
// of it this module installs `window.ventalora`:
//   invoke(name, args)  -> Promise of the command's result; rejects with its error text
//   listen(event, fn)   -> a function that unsubscribes
// Arguments travel as JSON text so integers and fractions stay distinct.
// Nothing else calls it: commands and events go through the door (door.ts),
// which types and checks them.

export interface BackendEvent<T = unknown> {
  event: string
  payload: T
}
export type EventHandler<T = unknown> = (e: BackendEvent<T>) => void
export type Unlisten = () => void

export interface VentaloraBridge {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>
  listen<T = unknown>(event: string, handler: EventHandler<T>): Unlisten
}

/** The QWebChannel object as the program publishes it. */
export interface BackendObject {
  invoke(callId: string, name: string, argsJson: string): void
  commandResult: { connect(fn: (callId: string, ok: boolean, text: string) => void): void }
  backendEvent: { connect(fn: (name: string, payloadJson: string) => void): void }
}

declare global {
  interface Window {
    ventalora: VentaloraBridge
    /** The channel opened by /channel.js as the page starts. */
    ventaloraBackend?: Promise<BackendObject>
    qt?: { webChannelTransport: unknown }
  }
}

interface Pending {
  resolve: (value: unknown) => void
  reject: (reason: string) => void
}

/** Builds the bridge on a backend that becomes available later (or never). */
export function createBridge(backend: Promise<BackendObject>): VentaloraBridge {
  const pending = new Map<string, Pending>()
  const listeners = new Map<string, Set<EventHandler>>()
  let nextId = 1

  backend.then((b) => {
    b.commandResult.connect((callId, ok, text) => {
      const call = pending.get(callId)
      if (!call) return
      pending.delete(callId)
      if (!ok) {
        call.reject(text)
        return
      }
      try {
        call.resolve(JSON.parse(text))
      } catch {
        call.reject(`Malformed result: ${text}`)
      }
    })
    b.backendEvent.connect((name, payloadJson) => {
      const set = listeners.get(name)
      if (!set || set.size === 0) return
      let payload: unknown = null
      try {
        payload = JSON.parse(payloadJson)
      } catch {
        return
      }
      for (const handler of [...set]) {
        try {
          handler({ event: name, payload })
        } catch (err) {
          console.error(`[bridge] listener for ${name} failed`, err)
        }
      }
    })
  })

  return {
    invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      return backend.then(
        (b) =>
          new Promise<T>((resolve, reject) => {
            const callId = String(nextId++)
            pending.set(callId, { resolve: resolve as (v: unknown) => void, reject })
            b.invoke(callId, name, JSON.stringify(args ?? {}))
          }),
      )
    },
    listen<T>(event: string, handler: EventHandler<T>): Unlisten {
      let set = listeners.get(event)
      if (!set) {
        set = new Set()
        listeners.set(event, set)
      }
      set.add(handler as EventHandler)
      return () => {
        listeners.get(event)?.delete(handler as EventHandler)
      }
    },
  }
}

/** The backend object of the program's window, once the channel that
 *  /channel.js opened as the page started is up. */
function connectToProgram(): Promise<BackendObject> {
  return window.ventaloraBackend ?? Promise.reject(new Error('No connection to the Ventalora back end'))
}

export function installBridge(): VentaloraBridge {
  if (!window.ventalora) {
    const backend = connectToProgram()
    backend.catch((err) => console.error('[bridge]', err))
    window.ventalora = createBridge(backend)
  }
  return window.ventalora
}
