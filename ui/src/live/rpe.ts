// The perceived-exertion scale: colours and tooltips of the ten buttons.
export const RPE_TIMEOUT_MS = 15_000

export function rpeColour(value: number): string {
  if (value <= 2) return 'var(--color-green)'
  if (value <= 4) return '#a3e07a'
  if (value <= 6) return 'var(--color-yellow)'
  if (value <= 8) return 'var(--color-orange)'
  return 'var(--color-red)'
}

export function rpeTooltipKey(value: number): string {
  if (value <= 2) return 'rpe.very_light'
  if (value <= 4) return 'rpe.light'
  if (value <= 6) return 'rpe.moderate'
  if (value <= 8) return 'rpe.hard'
  if (value === 9) return 'rpe.very_hard'
  return 'rpe.max'
}
