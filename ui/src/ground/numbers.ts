// Numbers as they arrive from outside (the back end writes a value that is not
// finite as null; stored texts may hold anything).

/** A finite number, or null for anything else (null, NaN, text, missing). */
export function finiteOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}
