import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol } from '../protocols/protocol'
import { FakeContext, fakeEnvironment } from '../testing/fakeAudio'
import {
  armSessionMusic,
  finishSessionMusic,
  prepareSessionMusic,
  resetSessionMusic,
  sessionMusicLoaded,
  sessionMusicState,
  setMusicEnvironment,
  toggleSessionMusicMute,
  updateSessionMusic,
} from './sessionMusic'
import { SESSION_MUSIC_KEY, musicAllowed, storeMusicStyle, storedMusicStyle } from './styles'

const config = { ...buildProtocol('vo2max_ramp', DEFAULT_PROTOCOL_PARAMS), musicStyle: 'liquid' }
let ctx: FakeContext

beforeEach(() => {
  ctx = new FakeContext()
  setMusicEnvironment(fakeEnvironment(ctx, { now: 0 }).env)
})
afterEach(() => {
  resetSessionMusic()
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('session music controller', () => {
  it('drops a load that completes after a newer reset', async () => {
    prepareSessionMusic(config)
    const load = sessionMusicLoaded()
    resetSessionMusic()
    await load
    expect(ctx.closed).toBe(1)
    armSessionMusic()
    expect(sessionMusicState.active).toBe(false)
  })

  it('plays nothing before the recording arms it', async () => {
    prepareSessionMusic(config)
    await sessionMusicLoaded()
    updateSessionMusic(config.stages, 0, 0, 0)
    expect(ctx.sources).toHaveLength(0)
    armSessionMusic()
    updateSessionMusic(config.stages, 0, 0, 0)
    expect(ctx.of('rest')).toHaveLength(1)
  })

  it('mutes by ramping the master gain, and a new recording starts unmuted', async () => {
    prepareSessionMusic(config)
    await sessionMusicLoaded()
    armSessionMusic()
    updateSessionMusic(config.stages, 0, 0, 0)
    toggleSessionMusicMute()
    expect(sessionMusicState.muted).toBe(true)
    expect(ctx.gains[0].gain.events.at(-1)).toEqual(['ramp', 0, 0.05])
    toggleSessionMusicMute()
    expect(ctx.gains[0].gain.events.at(-1)).toEqual(['ramp', 0.8, 0.05])
    toggleSessionMusicMute()

    const next = new FakeContext()
    setMusicEnvironment(fakeEnvironment(next, { now: 0 }).env)
    prepareSessionMusic(config)
    await sessionMusicLoaded()
    armSessionMusic()
    updateSessionMusic(config.stages, 0, 0, 0)
    expect(sessionMusicState.muted).toBe(false)
    expect(next.gains[0].gain.events.at(-1)).toEqual(['ramp', 0.8, 0.05])
  })
})

describe('audio failures', () => {
  it('a refused step is logged once and the rest of the session is silent', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    prepareSessionMusic(config)
    await sessionMusicLoaded()
    armSessionMusic()
    updateSessionMusic(config.stages, 0, 0, 0)
    ctx.createBufferSource = () => {
      throw new DOMException('The audio device went away', 'InvalidStateError')
    }
    expect(() => updateSessionMusic(config.stages, 1, 180_000, 180_000)).not.toThrow()
    expect(() => updateSessionMusic(config.stages, 2, 360_000, 360_000)).not.toThrow()
    expect(() => toggleSessionMusicMute()).not.toThrow()
    expect(() => finishSessionMusic()).not.toThrow()
    expect(warn.mock.calls.map((c) => c.join(' '))).toEqual([
      '[Music] Update failed, the session goes on without music: InvalidStateError: The audio device went away',
    ])
    expect(sessionMusicState.active).toBe(false)
    expect(ctx.closed).toBe(1)
  })

  it('a context that cannot start is logged once and the session runs silent', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    ctx.state = 'suspended'
    ctx.resume = () => Promise.reject(new DOMException('No audio output device', 'NotAllowedError'))
    prepareSessionMusic(config)
    await sessionMusicLoaded()
    armSessionMusic()
    await vi.waitFor(() => expect(sessionMusicState.active).toBe(false))
    updateSessionMusic(config.stages, 0, 0, 0)
    finishSessionMusic()
    expect(ctx.sources).toHaveLength(0)
    expect(warn.mock.calls.map((c) => c.join(' '))).toEqual(['[Music] resume failed: NotAllowedError: No audio output device'])
    expect(ctx.closed).toBe(1)
  })
})

describe('stored style', () => {
  it.each([
    ['liquid', 'liquid'],
    ['off', null],
    ['polka', null],
    [null, null],
  ])('%s reads as %s', (stored, style) => {
    if (stored !== null) localStorage.setItem(SESSION_MUSIC_KEY, stored)
    expect(storedMusicStyle()).toBe(style)
  })

  it('stores "off" for no music', () => {
    storeMusicStyle(null)
    expect(localStorage.getItem(SESSION_MUSIC_KEY)).toBe('off')
    storeMusicStyle('liquid')
    expect(localStorage.getItem(SESSION_MUSIC_KEY)).toBe('liquid')
  })

  it.each([
    ['vo2max_ramp', true],
    ['rmr', false],
    [null, false],
  ])('music allowed for %s: %s', (type, allowed) => {
    expect(musicAllowed(type)).toBe(allowed)
  })
})
