// The sensor warm-up banner and its guide, chosen by the connected analyser.

/** While a session runs and VO2 is known but still below 100 mL/min. */
export function showWarmup(phase: string, currentVo2: number | null): boolean {
  return phase !== 'idle' && typeof currentVo2 === 'number' && Number.isFinite(currentVo2) && currentVo2 < 100
}

export interface GuideStep {
  /** Message key; `em` is the key of its emphasised part, when it has one. */
  key: string
  em?: string
}

export interface WarmupGuide {
  title: string
  intro?: string
  steps: GuideStep[]
  body?: string
  betweenSessions: boolean
}

const P = 'metrics.warmup.'

function steps(names: string[], withEm: string[]): GuideStep[] {
  return names.map((n) => (withEm.includes(n) ? { key: P + n, em: `${P}${n}_em` } : { key: P + n }))
}

export function warmupGuide(analyser: string | null | undefined): WarmupGuide {
  if (analyser === 'Calibre') {
    const names = ['calibre_battery', 'calibre_button', 'calibre_rest', 'calibre_charger', 'calibre_plug', 'calibre_calibrate', 'calibre_mask']
    return { title: P + 'calibre_title', intro: P + 'calibre_intro', steps: steps(names, names.slice(0, 6)), betweenSessions: true }
  }
  if (analyser === 'Vo2Master') {
    const names = ['vo2master_power', 'vo2master_tank', 'vo2master_breathe', 'vo2master_settle']
    return { title: P + 'vo2master_title', steps: steps(names, names.slice(0, 2)), betweenSessions: false }
  }
  return { title: P + 'generic_title', steps: [], body: P + 'generic_body', betweenSessions: false }
}
