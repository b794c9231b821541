// Avatar colours: a stored colour is used only when it is "#" and six hex digits.

export const FALLBACK_AVATAR_COLOR = '#6366f1'

export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value)
}

/** The colour of a person's round avatar. */
export function avatarColor(value: unknown): string {
  return isHexColor(value) ? value : FALLBACK_AVATAR_COLOR
}
