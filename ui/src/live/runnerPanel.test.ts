import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { createDeviceState, deviceState } from '../devices/deviceState'
import { DEFAULT_PROTOCOL_PARAMS, buildProtocol, type ProtocolType } from '../protocols/protocol'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { liveSession, resetLiveSessionState } from './liveSession'
import { endProtocolRun, remainingText, startProtocolRun } from './protocolRunner'
import ProtocolRunner from './ProtocolRunner.vue'

enableAutoUnmount(afterEach)
const q = (s: string) => document.querySelector<HTMLElement>(s)
const text = (s: string) => q(s)?.textContent?.trim().replace(/\s+/g, ' ') ?? null

function recording(type: ProtocolType, index: number, elapsed: number) {
  liveSession.protocol = buildProtocol(type, DEFAULT_PROTOCOL_PARAMS)
  Object.assign(liveSession, { sessionPhase: 'recording', isRecording: true, currentSessionId: 's1' })
  startProtocolRun(Date.now())
  liveSession.currentStageIndex = index
  liveSession.stageElapsedSeconds = elapsed
}

beforeEach(() => {
  resetLiveSessionState()
  Object.assign(deviceState, createDeviceState())
  fakeBackend({ update_session_protocol_config: () => null })
})
afterEach(() => {
  endProtocolRun()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

describe('remainingText', () => {
  it.each([
    [60, 15, '0:45'],
    [180, 0, '3:00'],
    [60, 60, '0:00'],
    [300, 412, '0:00'],
    [61, 0.4, '1:00'],
  ])('%i s with %f s gone: %s', (duration, elapsed, shown) => {
    expect(remainingText(duration, elapsed)).toBe(shown)
  })
})

describe('ProtocolRunner', () => {
  it.each([
    // type, index, elapsed, trainer, target, then, name, instruction, remaining, stage of
    ['vo2max_ramp', 2, 15, true, '75 W', 'then 100 W', null, null, '0:45', 'Stage 3/10'],
    ['vo2max_ramp', 0, 30, false, null, null, 'Rest baseline', 'Sit still, breathe normally.', '2:30', 'Stage 1/10'],
    ['vo2max_run_ramp', 1, 0, false, '6.0 km/h', 'then 7.0 km/h', null, null, '3:00', 'Stage 2/10'],
    ['rmr', 2, 1500, false, null, null, 'Measurement', 'Breathe normally. Try not to move.', '0:00', 'Stage 3/3'],
  ] as const)('%s stage %i', async (type, index, elapsed, ftms, target, then, name, instruction, remaining, stageOf) => {
    deviceState.ftmsAvailable = ftms
    recording(type, index, elapsed)
    await mountAt(ProtocolRunner, '/')
    expect(text('[data-testid="runner-target"]')).toBe(target)
    expect(text('[data-testid="runner-then"]')).toBe(then)
    expect(text('[data-testid="runner-stage-name"]')).toBe(name)
    expect(text('[data-testid="runner-instruction"]')).toBe(instruction)
    expect(text('[data-testid="runner-remaining"]')).toBe(remaining)
    expect(text('[data-testid="runner-stage-of"]')).toBe(stageOf)
    expect(q('[data-testid="erg-badge"]') !== null).toBe(ftms)
    expect(text('[data-testid="runner-cadence"]')).toBe(ftms ? 'Cadence — rpm' : null)
  })

  it('gives up into the cool-down from a work stage, and shows then dismisses the notice', async () => {
    recording('vo2max_ramp', 4, 10)
    await mountAt(ProtocolRunner, '/')
    q('[data-testid="give-up"]')!.click()
    await flushPromises()
    expect(liveSession.currentStageIndex).toBe(9)
    expect(q('[data-testid="give-up"]')).toBeNull()
    liveSession.protocolNotice = 'runner.notice.cadence_abort'
    await flushPromises()
    expect(text('[data-testid="runner-notice"]')).toContain('Test ended — cadence dropped. Cool down easy.')
    q('[data-testid="runner-notice-dismiss"]')!.click()
    await flushPromises()
    expect(q('[data-testid="runner-notice"]')).toBeNull()
  })

  it('offers adding a stage and the cool-down in its menu, each only when possible', async () => {
    recording('vo2max_ramp', 8, 10)
    await mountAt(ProtocolRunner, '/')
    q('[data-testid="runner-options"]')!.click()
    await flushPromises()
    q('[data-testid="add-stage"]')!.click()
    await flushPromises()
    expect(text('[data-testid="runner-stage-of"]')).toBe('Stage 9/11')
    expect(text('[data-testid="runner-then"]')).toBe('then 250 W')
    q('[data-testid="runner-options"]')!.click()
    await flushPromises()
    q('[data-testid="go-to-cooldown"]')!.click()
    await flushPromises()
    expect(text('[data-testid="runner-stage-of"]')).toBe('Stage 11/11')
    // In the cool-down neither is possible: no menu.
    expect(q('[data-testid="runner-options"]')).toBeNull()
  })
})
