// The parts of a command's row in the command map (commands.ts): how the back
// end runs it, its arguments, and how its answer is read at the door.
import { expectShape, none, parseJsonText, text, type Shape } from './shape'

/** How the back end runs a command: in place on the window's thread ("sync")
 *  or as a task of its own ("async"); whether its body uses the program's
 *  state ("state") and sends events as well ("state+events"); "unbuilt" for a
 *  command that answers "Command … is not available yet". */
export type How = `${'sync' | 'async'}${'' | ' state' | ' state+events'}${'' | ' unbuilt'}`

/** How the answer of a command reaches the interface and is read. */
export interface Answer<T> {
  /** The answer as its type; throws the failure text when it is not one. */
  read(raw: unknown, command: string): T
}

/** A record (or a list, a boolean) as the answer's value. */
export function value<T>(shape: Shape<T>): Answer<T> {
  return { read: (raw, command) => expectShape(shape, raw, `The answer of ${command}`) }
}

/** The command answers null (it only changes something). */
export const nothing: Answer<null> = value(none)

/** A text that holds the record's JSON; read here, so callers get the record. */
export function jsonText<T>(shape: Shape<T>): Answer<T> {
  return { read: (raw, command) => parseJsonText(shape, raw, `The answer of ${command}`) }
}

/** A text taken as it is (a file's content, a file name, a session id). */
export const plainText: Answer<string> = value(text)

// An argument is written "key:kind", in the order the back end decodes them;
// a kind ending in "?" may be left out or null. Kinds: text, bool, number,
// int32 and int16 (a number the back end takes only as a whole number of that
// width), or texts separated by "|", one of which the back end expects.
type Choices<K extends string> = K extends `${infer A}|${infer B}` ? A | Choices<B> : K
type KindValue<K extends string> = K extends 'text'
  ? string
  : K extends 'bool'
    ? boolean
    : K extends 'number' | 'int32' | 'int16'
      ? number
      : K extends `${string}|${string}`
        ? Choices<K>
        : never

type Flat<T> = { [K in keyof T]: T[K] }

/** The argument object of a row's argument list. */
export type ArgsOf<A extends readonly string[]> = A extends readonly []
  ? Record<string, never>
  : Flat<
      {
        [W in A[number] as W extends `${string}?` ? never : W extends `${infer K}:${string}` ? K : never]: W extends `${string}:${infer T}`
          ? KindValue<T>
          : never
      } & {
        [W in A[number] as W extends `${infer K}:${string}?` ? K : never]?: W extends `${string}:${infer T}?` ? KindValue<T> | null : never
      }
    >

/** One command of the map. */
export interface Row<A extends readonly string[], R> {
  readonly how: How
  readonly args: A
  readonly answer: Answer<R>
}

export function row<const A extends readonly string[], R>(how: How, args: A, answer: Answer<R>): Row<A, R> {
  return { how, args, answer }
}
