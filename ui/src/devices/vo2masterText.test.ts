import { describe, expect, it } from 'vitest'
import { i18n } from '../ground/locale'
import { calibrationLook, issueLines, messageText, mismatchLines, stateText, type StatusView, type Translator } from './vo2masterText'

const g = i18n.global
const tr: Translator = { t: (key, params) => (params ? g.t(key, params) : g.t(key)), te: (key) => g.te(key) }

const base: StatusView = { venturiCode: 1, maskCode: 3, venturiEcho: null, maskEcho: null, reportingModeEcho: null }

describe('VO2 Master message text', () => {
  it.each([
    [{ code: 14, severity: 'fatal', text: 'CO2 sensor error' }, 'Failed to communicate with CO2 sensor. Send unit in for service.'],
    [{ code: 100, severity: 'recalibrating', text: 'No calibration message.' }, 'No calibration message.'],
    [{ code: 250, severity: 'diagnostic', text: null }, 'Device code 250'],
    [{ code: 250, severity: 'diagnostic', text: '' }, 'Device code 250'],
  ])('%j reads "%s"', (message, shown) => {
    expect(messageText(message, tr)).toBe(shown)
  })
})

describe('VO2 Master mismatch lines', () => {
  it.each([
    ['none when the echoes are unknown', {}, []],
    ['none when the echoes agree', { venturiEcho: 1, maskEcho: 3, reportingModeEcho: 1 }, []],
    ['venturi by name', { venturiEcho: 4 }, ['Venturi: device Resting (R), app CPET']],
    ['a mask code without a name', { maskEcho: 7 }, ['Mask: device code 7, app Medium']],
    ['calibrator reporting mode', { reportingModeEcho: 0 }, ['Device is in calibrator reporting mode']],
    ['all three, in order', { venturiEcho: 0, maskEcho: 0, reportingModeEcho: 2 },
      ['Venturi: device Small, app CPET', 'Mask: device Petite, app Medium', 'Device is in calibrator reporting mode']],
  ])('%s', (_, echoes, lines) => {
    expect(mismatchLines({ ...base, ...echoes }, tr)).toEqual(lines)
  })
})

describe('VO2 Master issue lines', () => {
  it.each([
    ['no issues', {}, []],
    ['known words', { referenceIssues: ['firmware_unknown', 'calibration_invalid'] },
      ['Firmware version could not be read', 'Tank calibration missing or invalid']],
    ['a word the table lacks is shown as it is', { referenceIssues: ['brand_new_issue'] }, ['brand_new_issue']],
    ['a fatal message', { referenceIssues: ['fatal_message'], lastMessage: { code: 2, severity: 'fatal', text: 'x' } },
      ['Too hot, shutting off.']],
    ['a mismatch without a differing echo: the general line', { referenceIssues: ['settings_mismatch'] },
      ['The device reports different settings than the app sent']],
    ['a mismatch with its lines', { referenceIssues: ['settings_mismatch'], venturiEcho: 4 }, ['Venturi: device Resting (R), app CPET']],
  ])('%s', (_, extra, lines) => {
    expect(issueLines({ ...base, ...extra }, tr)).toEqual(lines)
  })
})

describe('VO2 Master state and calibration', () => {
  it.each([
    ['calibrate_tank', 'Tank calibration'],
    ['idle', 'Idle'],
    ['unknown_7', 'Unknown state'],
  ])('state %s reads "%s"', (state, shown) => {
    expect(stateText(state, tr)).toBe(shown)
  })

  it.each([
    ['valid', 'valid'], ['calibrating', 'calibrating'], ['invalid', 'invalid'], ['unknown', 'unknown'], [undefined, 'unknown'], ['odd', 'unknown'],
  ])('calibration %s looks %s', (value, look) => {
    expect(calibrationLook({ calibrationStatus: value })).toBe(look)
  })
})
