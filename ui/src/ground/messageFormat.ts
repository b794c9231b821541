// The message format of the interface's tables, read by a compiler of our
// own instead of the library's general one (which is several times larger and
// slow on its first run, when the first screen asks for its texts):
//   text with {name} placeholders, filled from the named values;
//   counted texts as cases separated by "|" ("{n} breath | {n} breaths"),
//   the case chosen by the library's plural rule; spaces around "|" belong
//   to no case.
// Anything else the library's syntax gives a meaning (a "{" that opens no
// named placeholder, a lone "}", "@" links) is reported as a compile error,
// which the library raises as it does its own; the tables' test keeps every
// message in the format.
import type { MessageCompiler, MessageContext, MessageFunction } from 'vue-i18n'

/** One part of a case: plain text, or the name of a placeholder. */
export type MessagePart = string | { name: string }

/** The cases of a message (one unless it is counted), or the reason it is not in the format. */
export type ParsedMessage = { cases: MessagePart[][] } | { error: string }

const PLACEHOLDER = /^\{\s*([A-Za-z_$][\w$-]*)\s*\}/

/** Splits a message into its cases and their parts. */
export function parseMessage(message: string): ParsedMessage {
  const cases: MessagePart[][] = []
  let parts: MessagePart[] = []
  let text = ''
  const endText = () => {
    if (text) parts.push(text)
    text = ''
  }
  for (let i = 0; i < message.length; ) {
    const ch = message[i]
    if (ch === '{') {
      const match = PLACEHOLDER.exec(message.slice(i))
      if (!match) return { error: `"{" at ${i} opens no named placeholder` }
      endText()
      parts.push({ name: match[1] })
      i += match[0].length
    } else if (ch === '}') {
      return { error: `"}" at ${i} closes nothing` }
    } else if (ch === '@') {
      return { error: `"@" at ${i} (a link to another message) is not supported` }
    } else if (ch === '|') {
      text = text.replace(/ +$/, '')
      endText()
      cases.push(parts)
      parts = []
      i += 1
      while (message[i] === ' ') i += 1
    } else {
      text += ch
      i += 1
    }
  }
  endText()
  cases.push(parts)
  return { cases }
}

/** What the library's message context offers a compiled message beyond its public type. */
interface RenderContext extends MessageContext {
  normalize(values: unknown[]): unknown
  interpolate(value: unknown): unknown
}

function renderCase(ctx: RenderContext, parts: MessagePart[]): unknown {
  if (parts.length === 1 && typeof parts[0] === 'string' && ctx.type === 'text') return parts[0]
  return ctx.normalize(parts.map((part) => (typeof part === 'string' ? part : ctx.interpolate(ctx.named(part.name)))))
}

function messageFunction(cases: MessagePart[][]): MessageFunction {
  const render = (context: MessageContext) => {
    const ctx = context as RenderContext
    if (cases.length === 1) return renderCase(ctx, cases[0])
    return ctx.plural(cases.map((parts) => renderCase(ctx, parts)) as string[])
  }
  return render as MessageFunction
}

// A table's texts are compiled once each, whatever key or language asks.
const compiled = new Map<string, MessageFunction>()

/** The compiler the interface's translations are created with. */
export const compileMessage: MessageCompiler = (message, context) => {
  if (typeof message !== 'string') {
    context.onError?.(Object.assign(new SyntaxError(`Message "${context.key}" is not text`), { code: -1 }))
    return (() => context.key) as MessageFunction
  }
  const known = compiled.get(message)
  if (known) return known
  const parsed = parseMessage(message)
  if ('error' in parsed) {
    context.onError?.(Object.assign(new SyntaxError(`Message "${context.key}": ${parsed.error}`), { code: -1 }))
    return messageFunction([[message]])
  }
  const fn = messageFunction(parsed.cases)
  compiled.set(message, fn)
  return fn
}
