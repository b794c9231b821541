import { afterEach, describe, expect, it, vi } from 'vitest'
import { logger } from './logger'

afterEach(() => vi.restoreAllMocks())

describe('logger', () => {
  it('keeps debug and info silent and passes warnings and errors to the console', () => {
    const spies = (['debug', 'info', 'log', 'warn', 'error'] as const).map((level) =>
      vi.spyOn(console, level).mockImplementation(() => {}),
    )
    const [debug, info, log, warn, error] = spies
    const err = new Error('boom')
    logger.debug('[Music] stop failed:', err)
    logger.info('[Session] Preview stopped')
    logger.warn('Could not load persons:', err)
    logger.error('Failed to load sessions:', 'x')
    expect(debug).not.toHaveBeenCalled()
    expect(info).not.toHaveBeenCalled()
    expect(log).not.toHaveBeenCalled()
    expect(warn).toHaveBeenCalledExactlyOnceWith('Could not load persons:', err)
    expect(error).toHaveBeenCalledExactlyOnceWith('Failed to load sessions:', 'x')
  })
})
