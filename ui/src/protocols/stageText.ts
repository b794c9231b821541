// Stage names and instructions are stored in English. For display each text
// is matched against the English messages read as patterns ({n} and {value}
// a number, {unit} km/h or mph); the first whole match gives the message key
// and its values. A text that matches nothing is shown as stored.
import { en } from '../../i18n'

type Translate = (key: string, values?: Record<string, string>) => string

const GROUPS: { group: string; keys: string[] }[] = [
  {
    group: 'runner.stage_name',
    keys: ['acclimatization', 'settling', 'measurement', 'rest_baseline', 'base', 'warmup', 'steady_state', 'cooldown', 'stage_watts', 'stage_speed'],
  },
  {
    group: 'runner.stage_instruction',
    keys: [
      'lie_down', 'settling', 'measurement', 'sit_still', 'easy_warmup', 'stop_pedaling', 'easy_cooldown',
      'pedal_steady', 'pedal_rpm', 'maintain_exactly', 'maintain', 'walk_jog', 'run_at', 'easy_jog',
    ],
  },
  { group: 'runner.notice', keys: ['cadence_abort'] },
]

const PLACEHOLDER: Record<string, string> = { n: '(\\d+(?:\\.\\d+)?)', value: '(\\d+(?:\\.\\d+)?)', unit: '(km/h|mph)' }

interface Pattern {
  key: string
  regex: RegExp
  names: string[]
}

function englishText(path: string): string {
  let node: unknown = en
  for (const part of path.split('.')) node = (node as Record<string, unknown>)[part]
  return node as string
}

function compile(key: string): Pattern {
  const text = englishText(key)
  const names: string[] = []
  const source = text
    .split(/(\{\w+\})/)
    .map((piece) => {
      const m = /^\{(\w+)\}$/.exec(piece)
      if (m && PLACEHOLDER[m[1]]) {
        names.push(m[1])
        return PLACEHOLDER[m[1]]
      }
      return piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
    })
    .join('')
  return { key, regex: new RegExp(`^${source}$`), names }
}

const PATTERNS: Pattern[] = GROUPS.flatMap(({ group, keys }) => keys.map((k) => compile(`${group}.${k}`)))

/** The message key and values of a stored stage text, or null. */
export function matchStageText(text: string): { key: string; values: Record<string, string> } | null {
  const trimmed = text.trim()
  for (const p of PATTERNS) {
    const m = p.regex.exec(trimmed)
    if (m) return { key: p.key, values: Object.fromEntries(p.names.map((name, i) => [name, m[i + 1]])) }
  }
  return null
}

/** A stored stage name, instruction or notice in the interface language. */
export function translateStageText(text: string, t: Translate): string {
  if (/^runner\.notice\.\w+$/.test(text)) return t(text)
  const match = matchStageText(text)
  return match ? t(match.key, match.values) : text
}
