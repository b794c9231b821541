import { describe, expect, it } from 'vitest'
import { i18n } from '../ground/locale'
import { de } from '../../i18n/de'
import { buildProtocol, personalizeParams } from './protocol'
import { matchStageText, translateStageText } from './stageText'

const t = (key: string, values?: Record<string, string>) => i18n.global.t(key, values ?? {})

describe('stage text patterns', () => {
  it.each([
    ['Cool-down', 'runner.stage_name.cooldown', {}],
    ['  Rest baseline ', 'runner.stage_name.rest_baseline', {}],
    ['Stage 3 — 105 W', 'runner.stage_name.stage_watts', { n: '3', value: '105' }],
    ['Stage 1 — 3.7 mph', 'runner.stage_name.stage_speed', { n: '1', value: '3.7', unit: 'mph' }],
    ['Stage 2 — 7.0 km/h', 'runner.stage_name.stage_speed', { n: '2', value: '7.0', unit: 'km/h' }],
    ['Pedal at 55 W, 80–90 rpm.', 'runner.stage_instruction.pedal_rpm', { value: '55' }],
    ['Maintain exactly 125 W.', 'runner.stage_instruction.maintain_exactly', { value: '125' }],
    ['Maintain 80 W.', 'runner.stage_instruction.maintain', { value: '80' }],
    ['Easy jog/walk at 3.7 mph. Great effort!', 'runner.stage_instruction.easy_jog', { value: '3.7', unit: 'mph' }],
    ['Test ended — cadence dropped. Cool down easy.', 'runner.notice.cadence_abort', {}],
  ])('%s', (text, key, values) => {
    expect(matchStageText(text)).toEqual({ key, values })
  })

  it.each(['80 W', 'Stage 1 — 6 knots', 'Stage x — 5 W', 'Maintain 80 W. Extra', ''])('"%s" matches nothing and is shown as stored', (text) => {
    expect(matchStageText(text)).toBeNull()
    expect(translateStageText(text, t)).toBe(text)
  })

  it('translates every built stage text into German, and a running stage keeps its value and unit', async () => {
    i18n.global.setLocaleMessage('de', de)
    i18n.global.locale.value = 'de'
    try {
      const run = buildProtocol('vo2max_run_ramp', personalizeParams(70, null), 'imperial')
      expect(translateStageText(run.stages[1].name, t)).toBe('Stufe 1 – 3.7 mph')
      for (const type of ['rmr', 'vo2max_ramp', 'efficiency', 'fatmax_gxt', 'fatmax_run_gxt'] as const) {
        for (const stage of buildProtocol(type, personalizeParams(70, null)).stages) {
          if (/^\d+ W$/.test(stage.name)) continue // a ramp stage is named by its watts alone
          expect(translateStageText(stage.name, t), stage.name).not.toBe(stage.name)
          expect(translateStageText(stage.instructions, t), stage.instructions).not.toBe(stage.instructions)
        }
      }
      expect(translateStageText('runner.notice.cadence_abort', t)).toBe(de.runner.notice.cadence_abort)
    } finally {
      i18n.global.locale.value = 'en'
    }
  })
})
