import { describe, expect, it } from 'vitest'
import { avatarColor, isHexColor } from './avatar'

describe('avatar colours', () => {
  it.each([
    ['#3B82F6', '#3B82F6'],
    ['#10b981', '#10b981'],
    ['#fff', '#6366f1'],
    ['3B82F6', '#6366f1'],
    ['#3B82F6 ', '#6366f1'],
    ['#GGGGGG', '#6366f1'],
    ['red', '#6366f1'],
    ['#3B82F6;background:url(x)', '#6366f1'],
    ['', '#6366f1'],
    [null, '#6366f1'],
    [undefined, '#6366f1'],
  ])('%j is shown as %s', (stored, shown) => {
    expect(avatarColor(stored)).toBe(shown)
    expect(isHexColor(stored)).toBe(stored === shown)
  })
})
