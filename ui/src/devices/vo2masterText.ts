// Readable lines from a VO2 Master status: a device message, the settings
// the device reports against the ones the program sent, and the reference
// issues that the recording controls list.
import { useI18n } from 'vue-i18n'
import { MASK_NAMES, VENTURI_NAMES } from './vo2master'

/** What the texts read of a message: a text that is missing or empty gives way to the code. */
export interface MessageView {
  code: number
  text?: string | null
}

/** What the texts read of a VO2 Master status (a `Vo2MasterStatus` is one);
 *  a value they do not know reads as unknown. */
export interface StatusView {
  calibrationStatus?: string | null
  lastMessage?: MessageView | null
  referenceIssues?: readonly string[]
  venturiCode?: number
  maskCode?: number
  venturiEcho?: number | null
  maskEcho?: number | null
  reportingModeEcho?: number | null
}

/** The message lookup of vue-i18n, with the "has this key" test. */
export interface Translator {
  t: (key: string, params?: Record<string, unknown>) => string
  te: (key: string) => boolean
}

/** The component's message lookup as a Translator (call it in setup). */
export function useTranslator(): Translator {
  const { t, te } = useI18n()
  return { t: (key, params) => (params ? t(key, params) : t(key)), te: (key) => te(key) }
}

/** The interface's translation of the code, else the back end's text, else "Device code {code}". */
export function messageText(message: MessageView, { t, te }: Translator): string {
  const key = `vo2master.errors.${message.code}`
  if (te(key)) return t(key)
  if (typeof message.text === 'string' && message.text !== '') return message.text
  return t('vo2master.device_code', { code: message.code })
}

function sizeText(code: number, names: readonly string[], group: string, { t }: Translator): string {
  const name = names[code]
  return name === undefined ? t('vo2master.raw_code', { code }) : t(`vo2master.${group}.${name}`)
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** The differences between what the device echoed and what the program sent. */
export function mismatchLines(status: StatusView, tr: Translator): string[] {
  const lines: string[] = []
  const { venturiEcho, venturiCode, maskEcho, maskCode, reportingModeEcho } = status
  if (isNumber(venturiEcho) && venturiEcho !== venturiCode) {
    lines.push(tr.t('vo2master.mismatch_venturi', {
      device: sizeText(venturiEcho, VENTURI_NAMES, 'venturi', tr),
      app: isNumber(venturiCode) ? sizeText(venturiCode, VENTURI_NAMES, 'venturi', tr) : '—',
    }))
  }
  if (isNumber(maskEcho) && maskEcho !== maskCode) {
    lines.push(tr.t('vo2master.mismatch_mask', {
      device: sizeText(maskEcho, MASK_NAMES, 'mask', tr),
      app: isNumber(maskCode) ? sizeText(maskCode, MASK_NAMES, 'mask', tr) : '—',
    }))
  }
  if (isNumber(reportingModeEcho) && reportingModeEcho !== 1) lines.push(tr.t('vo2master.mismatch_reporting'))
  return lines
}

/** One line per reference issue, in the order the back end gave them. */
export function issueLines(status: StatusView, tr: Translator): string[] {
  const out: string[] = []
  for (const word of status.referenceIssues ?? []) {
    if (word === 'fatal_message' && status.lastMessage) {
      out.push(messageText(status.lastMessage, tr))
    } else if (word === 'settings_mismatch') {
      const lines = mismatchLines(status, tr)
      out.push(...(lines.length > 0 ? lines : [tr.t('vo2master.issue.settings_mismatch')]))
    } else {
      const key = `vo2master.issue.${word}`
      out.push(tr.te(key) ? tr.t(key) : word)
    }
  }
  return out
}

/** The state text: its own key when the table has one, else "Unknown state". */
export function stateText(deviceState: string, { t, te }: Translator): string {
  const key = `vo2master.state.${deviceState}`
  return te(key) ? t(key) : t('vo2master.state.unknown')
}

export type CalibrationLook = 'valid' | 'calibrating' | 'invalid' | 'unknown'

export function calibrationLook(status: StatusView): CalibrationLook {
  const c = status.calibrationStatus
  return c === 'valid' || c === 'calibrating' || c === 'invalid' ? c : 'unknown'
}

/** The issue texts that keep a VO2 Master from serving as a reference; without
 *  any status, the firmware and the calibration are unknown. */
export function vo2MasterIssueTexts(status: StatusView | null, tr: Translator): string[] {
  return issueLines(status ?? { referenceIssues: ['firmware_unknown', 'calibration_unknown'] }, tr)
}
