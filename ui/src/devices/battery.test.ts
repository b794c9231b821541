import { describe, expect, it } from 'vitest'
import { batteryLook } from './battery'

describe('analyser battery', () => {
  it.each([
    [0, 'battery-warning', 'text-danger'],
    [10, 'battery-warning', 'text-danger'],
    [11, 'battery-low', 'text-warning'],
    [30, 'battery-low', 'text-warning'],
    [31, 'battery-medium', 'text-fg-secondary'],
    [70, 'battery-medium', 'text-fg-secondary'],
    [71, 'battery-full', 'text-fg-secondary'],
    [100, 'battery-full', 'text-fg-secondary'],
  ])('%i %%', (percent, icon, colour) => {
    expect(batteryLook(percent)).toEqual({ icon, colour })
  })
})
