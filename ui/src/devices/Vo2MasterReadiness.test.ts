import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { fakeBackend, mountAt } from '../testing/fakeBackend'
import { liveSession, resetLiveSessionState } from '../live/liveSession'
import RecordingBar from '../live/RecordingBar.vue'
import { createDeviceState, deviceState } from './deviceState'
import { resetVo2MasterModule } from './vo2master'

enableAutoUnmount(afterEach)

beforeEach(() => {
  resetLiveSessionState()
  resetVo2MasterModule()
  Object.assign(deviceState, createDeviceState(), { spiroConnected: true, spiroDeviceType: 'Vo2Master' })
  liveSession.sessionPhase = 'preview'
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  resetLiveSessionState()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const q = (s: string) => document.querySelector<HTMLElement>(s)
const issues = () => [...document.querySelectorAll('[data-testid="vo2master-issues"] li')].map((e) => e.textContent!.trim())

describe('recording with a VO2 Master', () => {
  it.each([
    ['without any status: firmware and calibration unknown', () => { throw 'busy' },
      ['Firmware version could not be read', 'Calibration unknown — no tank calibration record received']],
    ['with a mismatch', () => ({ referenceIssues: ['settings_mismatch', 'calibration_invalid'], venturiCode: 1, venturiEcho: 4 }),
      ['Venturi: device Resting (R), app CPET', 'Tank calibration missing or invalid']],
  ])('%s: asks first, then Record anyway goes on to the breath readiness', async (_, status, listed) => {
    const fake = fakeBackend({ get_vo2master_status: status })
    await mountAt(RecordingBar, '/')
    expect(fake.names()).toEqual(['get_vo2master_status'])
    q('[data-testid="start-recording"]')!.click()
    await flushPromises()
    expect(issues()).toEqual(listed)
    q('[data-testid="record-anyway"]')!.click()
    await flushPromises()
    expect(q('[data-testid="vo2master-not-ready"]')).toBeNull()
    // No breaths yet: the warm-up dialog comes next, nothing was recorded.
    expect(q('[data-testid="warmup-dialog"]')).not.toBeNull()
    expect(fake.names()).not.toContain('begin_recording')
  })

  it('a ready VO2 Master is not asked about', async () => {
    fakeBackend({ get_vo2master_status: () => ({ referenceIssues: [] }) })
    await mountAt(RecordingBar, '/')
    q('[data-testid="start-recording"]')!.click()
    await flushPromises()
    expect(q('[data-testid="vo2master-not-ready"]')).toBeNull()
    expect(q('[data-testid="warmup-dialog"]')).not.toBeNull()
  })
})
