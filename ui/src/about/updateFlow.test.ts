import { afterEach, describe, expect, it, vi } from 'vitest'
import type { DownloadEvent, UpdateHandle } from '../backend/programCalls'
import { i18n } from '../ground/locale'
import { UPDATE_CHANNEL_KEY } from '../settings/updates'
import { createUpdateFlow, type UpdateCalls } from './updateFlow'

const found: UpdateHandle = { rid: 1, version: '0.2.0', currentVersion: '0.1.1-alpha.19', date: null, body: '## New' }
const MB = 1024 * 1024

function calls(over: Partial<UpdateCalls> = {}): UpdateCalls {
  return {
    check: vi.fn(async () => found),
    install: vi.fn(async () => {}),
    restart: vi.fn(async () => {}),
    ...over,
  }
}

afterEach(() => localStorage.clear())

describe('manual update check', () => {
  type Check = UpdateCalls['check']
  const cases: [string, Check, string][] = [
    ['a newer release', async () => found, 'available'],
    ['none', async () => null, 'uptodate'],
    ['a failure', () => Promise.reject('Could not fetch the update manifest: Connection refused'), 'error'],
  ]
  it.each(cases)('with %s ends %s', async (_what, check, phase) => {
    const flow = createUpdateFlow(calls({ check }))
    await flow.check()
    expect(flow.state.phase).toBe(phase)
    if (phase === 'available') expect([flow.state.version, flow.state.notes]).toEqual(['0.2.0', '## New'])
    if (phase === 'error') expect(flow.state.error).toBe('Could not fetch the update manifest: Connection refused')
    flow.reset()
    expect(flow.state.phase).toBe('idle')
  })

  it('asks on the stored channel', async () => {
    localStorage.setItem(UPDATE_CHANNEL_KEY, 'alpha')
    const c = calls()
    await createUpdateFlow(c).check()
    expect(c.check).toHaveBeenCalledWith('alpha')
  })
})

describe('download and install', () => {
  it('shows the progress texts in order, then installs and restarts', async () => {
    const seen: string[] = []
    let flow!: ReturnType<typeof createUpdateFlow>
    const text = () => {
      const p = flow.state.progress!
      return i18n.global.t(p.key, p.params ?? {})
    }
    const c = calls({
      install: vi.fn(async (_u: UpdateHandle, on: (e: DownloadEvent) => void) => {
        seen.push(text())
        on({ event: 'Started', data: { contentLength: 4 * MB } })
        seen.push(text())
        on({ event: 'Progress', data: { chunkLength: MB } })
        seen.push(text())
        on({ event: 'Progress', data: { chunkLength: 3 * MB } })
        seen.push(text())
        on({ event: 'Finished' })
        seen.push(text())
      }),
    })
    flow = createUpdateFlow(c)
    await flow.check()
    await flow.install()
    expect(seen).toEqual([
      'Starting download…',
      'Downloading… 0.0 / 4.0 MB',
      'Downloading… 1.0 / 4.0 MB',
      'Downloading… 4.0 / 4.0 MB',
      'Installing… The app will restart.',
    ])
    expect(c.restart).toHaveBeenCalledTimes(1)
    expect(flow.state.busy).toBe(false)
  })

  it('without a known length shows the received megabytes', async () => {
    let shown = ''
    let flow!: ReturnType<typeof createUpdateFlow>
    flow = createUpdateFlow(
      calls({
        install: async (_u, on) => {
          on({ event: 'Started', data: { contentLength: 0 } })
          shown += i18n.global.t(flow.state.progress!.key) + '|'
          on({ event: 'Progress', data: { chunkLength: 1.5 * MB } })
          shown += i18n.global.t(flow.state.progress!.key, flow.state.progress!.params ?? {})
        },
      }),
    )
    await flow.check()
    await flow.install()
    expect(shown).toBe('Downloading…|Downloading… 1.5 MB')
  })

  it('a failed install shows its text, drops the release and does not restart', async () => {
    const c = calls({ install: vi.fn(async () => Promise.reject("The update's signature does not match the downloaded file")) })
    const flow = createUpdateFlow(c)
    await flow.check()
    await flow.install()
    expect(flow.state.phase).toBe('error')
    expect(flow.state.error).toBe("The update's signature does not match the downloaded file")
    expect(flow.state.busy).toBe(false)
    expect(c.restart).not.toHaveBeenCalled()
    // The release was dropped: a new install checks again first.
    await flow.install()
    expect(c.check).toHaveBeenCalledTimes(2)
  })

  it('without a found release checks first, and stops when there is none', async () => {
    const c = calls({ check: vi.fn(async () => null) })
    const flow = createUpdateFlow(c)
    await flow.install()
    expect(flow.state.phase).toBe('uptodate')
    expect(c.install).not.toHaveBeenCalled()
    expect(flow.state.busy).toBe(false)
  })
})
