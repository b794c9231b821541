import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  AUTO_UPDATE_KEY, dailyUpdateCheck, LAST_UPDATE_CHECK_KEY, ONE_DAY_MS, setAutoUpdateEnabled,
  setUpdateChecker, UPDATE_CHANNEL_KEY, updateState, type UpdateChecker,
} from './updates'

const NOW = 1_800_000_000_000
const HOUR = 3_600_000

let checker: ReturnType<typeof vi.fn<UpdateChecker>>

beforeEach(() => {
  checker = vi.fn<UpdateChecker>(async () => null)
  setUpdateChecker(checker)
  updateState.autoUpdateEnabled = true
  updateState.availableVersion = null
})
afterEach(() => {
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('daily update check', () => {
  it.each([
    ['23 hours ago', String(NOW - 23 * HOUR), false],
    ['24 hours ago', String(NOW - ONE_DAY_MS), true],
    ['never', null, true],
    ['a corrupt time', 'yesterday', true],
  ])('with the last check %s a check is made: %s', async (_what, stored, checks) => {
    if (stored !== null) localStorage.setItem(LAST_UPDATE_CHECK_KEY, stored)
    await dailyUpdateCheck(NOW)
    expect(checker).toHaveBeenCalledTimes(checks ? 1 : 0)
    expect(localStorage.getItem(LAST_UPDATE_CHECK_KEY)).toBe(checks ? String(NOW) : stored)
  })

  it('stores the time before the feed answers, also when the check then fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    let fail: (reason: unknown) => void = () => {}
    setUpdateChecker(() => {
      expect(localStorage.getItem(LAST_UPDATE_CHECK_KEY)).toBe(String(NOW))
      return new Promise((_, reject) => (fail = reject))
    })
    const done = dailyUpdateCheck(NOW)
    expect(localStorage.getItem(LAST_UPDATE_CHECK_KEY)).toBe(String(NOW))
    fail('offline')
    await done
    expect(warn).toHaveBeenCalledWith('Auto-update check failed:', 'offline')
    expect(updateState.availableVersion).toBeNull()
  })

  it('does nothing when switched off', async () => {
    setAutoUpdateEnabled(false)
    expect(localStorage.getItem(AUTO_UPDATE_KEY)).toBe('false')
    await dailyUpdateCheck(NOW)
    expect(checker).not.toHaveBeenCalled()
  })

  it('asks the stored channel and keeps the version found, or clears it', async () => {
    localStorage.setItem(UPDATE_CHANNEL_KEY, 'alpha')
    checker.mockResolvedValueOnce({ version: '0.1.2-alpha.1' })
    await dailyUpdateCheck(NOW)
    expect(checker).toHaveBeenCalledWith('alpha')
    expect(updateState.availableVersion).toBe('0.1.2-alpha.1')
    await dailyUpdateCheck(NOW + ONE_DAY_MS)
    expect(updateState.availableVersion).toBeNull()
  })

  it.each([[null], ['beta'], ['']])('a channel stored as %s means stable', async (stored) => {
    if (stored !== null) localStorage.setItem(UPDATE_CHANNEL_KEY, stored)
    await dailyUpdateCheck(NOW)
    expect(checker).toHaveBeenCalledWith('stable')
  })
})
