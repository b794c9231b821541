import { describe, expect, it } from 'vitest'
import { furtherPackageCount } from './credits'

const notice = (n: number) => Array.from({ length: n }, (_, i) => `Package: p${i}\nLicense: MIT\n  License: inside`).join('\n\n')

describe('the further packages of the credits', () => {
  it.each([
    [0, '…'],
    [3, '…'],
    [5, '…'],
    [6, '1'],
    [42, '37'],
  ])('%i lines beginning "License:" give %s', (lines, expected) => {
    expect(furtherPackageCount(notice(lines))).toBe(expected)
  })

  it('an empty or missing notice gives …', () => {
    expect(furtherPackageCount('')).toBe('…')
    expect(furtherPackageCount(null)).toBe('…')
  })
})
