import { describe, expect, it, vi } from 'vitest'
import { createBridge, type BackendObject } from './bridge'

// A scripted backend: records calls and lets the test answer them.
function fakeBackend() {
  let onResult: (id: string, ok: boolean, text: string) => void = () => {}
  let onEvent: (name: string, payload: string) => void = () => {}
  const calls: { callId: string; name: string; argsJson: string }[] = []
  const backend: BackendObject = {
    invoke: (callId, name, argsJson) => calls.push({ callId, name, argsJson }),
    commandResult: { connect: (fn) => (onResult = fn) },
    backendEvent: { connect: (fn) => (onEvent = fn) },
  }
  return { backend, calls, answer: (...a: Parameters<typeof onResult>) => onResult(...a), emit: (n: string, p: string) => onEvent(n, p) }
}

describe('bridge', () => {
  it('resolves with the parsed result and rejects with the error text', async () => {
    const fake = fakeBackend()
    const bridge = createBridge(Promise.resolve(fake.backend))
    const ok = bridge.invoke('get_person', { id: 'x', count: 2 })
    const bad = bridge.invoke('nope')
    await vi.waitFor(() => expect(fake.calls).toHaveLength(2))
    expect(JSON.parse(fake.calls[0].argsJson)).toEqual({ id: 'x', count: 2 })
    expect(fake.calls[1].argsJson).toBe('{}')
    fake.answer(fake.calls[1].callId, false, 'Command nope not found')
    fake.answer(fake.calls[0].callId, true, '"{\\"a\\":1}"')
    await expect(ok).resolves.toBe('{"a":1}')
    await expect(bad).rejects.toBe('Command nope not found')
  })

  it('delivers events in order until unsubscribed', async () => {
    const fake = fakeBackend()
    const bridge = createBridge(Promise.resolve(fake.backend))
    await Promise.resolve()
    const seen: unknown[] = []
    const stop = bridge.listen('hr-data', (e) => seen.push(e.payload))
    fake.emit('hr-data', '{"bpm":120}')
    fake.emit('power-data', '{"watts":200}')
    fake.emit('hr-data', '{"bpm":121}')
    stop()
    fake.emit('hr-data', '{"bpm":122}')
    expect(seen).toEqual([{ bpm: 120 }, { bpm: 121 }])
  })

  it('a call answered twice resolves once; unknown ids are ignored', async () => {
    const fake = fakeBackend()
    const bridge = createBridge(Promise.resolve(fake.backend))
    const p = bridge.invoke('check_ant_dongle')
    await vi.waitFor(() => expect(fake.calls).toHaveLength(1))
    fake.answer('999', true, 'true')
    fake.answer(fake.calls[0].callId, true, 'false')
    fake.answer(fake.calls[0].callId, false, 'late')
    await expect(p).resolves.toBe(false)
  })
})
