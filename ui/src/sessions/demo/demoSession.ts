// The synthetic demo session: a cycling VO2max ramp of a 75-kg rider with an
// FTP of 320 W and a FatMax of 180 W. It is never stored; its breaths come
// from a seeded generator, so every call gives exactly the same data. The
// curves change course at 220 W (lowest ventilatory equivalent, end-tidal CO2
// levels off) and at 320 W (end-tidal CO2 falls, ventilation rises steeply).
import type { Session } from '../../backend/sessionRecords'

export const DEMO_SESSION_ID = '-1'
export const DEMO_WEIGHT_KG = 75
export const DEMO_FTP_W = 320
export const DEMO_FATMAX_W = 180

export interface DemoStage {
  name: string
  durationS: number
  targetWatts: number
}

export const DEMO_STAGES: readonly DemoStage[] = [
  { name: 'Warm-up', durationS: 180, targetWatts: 75 },
  { name: 'Base', durationS: 180, targetWatts: 100 },
  { name: '130W', durationS: 60, targetWatts: 130 },
  { name: '160W', durationS: 60, targetWatts: 160 },
  { name: '190W', durationS: 60, targetWatts: 190 },
  { name: '220W', durationS: 60, targetWatts: 220 },
  { name: '250W', durationS: 60, targetWatts: 250 },
  { name: '280W', durationS: 60, targetWatts: 280 },
  { name: '310W', durationS: 60, targetWatts: 310 },
  { name: '340W', durationS: 60, targetWatts: 340 },
  { name: '370W', durationS: 60, targetWatts: 370 },
  { name: '400W', durationS: 35, targetWatts: 400 },
  { name: 'Cool-down', durationS: 300, targetWatts: 75 },
]

export const DEMO_TOTAL_S = DEMO_STAGES.reduce((sum, s) => sum + s.durationS, 0)

const DEMO_RPE = [
  { second: 360, value: 2, stageName: 'Base' },
  { second: 540, value: 4, stageName: '190W' },
  { second: 660, value: 6, stageName: '250W' },
  { second: 780, value: 8, stageName: '340W' },
  { second: 840, value: 9, stageName: '370W' },
  { second: 870, value: 10, stageName: '400W' },
]

const DEMO_PROTOCOL_CONFIG = {
  type: 'vo2max_ramp',
  inputMode: 'power',
  musicStyle: 'liquid',
  stages: DEMO_STAGES.map((s) => ({
    name: s.name,
    durationS: s.durationS,
    targetWatts: s.targetWatts,
    instructions: s.targetWatts > 0 ? `Maintain ${s.targetWatts}W.` : 'Rest.',
  })),
}

/** The demo session as printed: its end time says 20 minutes after the
 *  start, its duration 1235 s (20:35); both are kept as they are. */
export const DEMO_SESSION = {
  id: DEMO_SESSION_ID,
  name: 'VO2max Ramp — Demo Session',
  activityType: 'cycling',
  protocol: 'vo2max_ramp',
  startedAt: '2026-04-15T10:00:00Z',
  endedAt: '2026-04-15T10:20:00Z',
  durationSeconds: DEMO_TOTAL_S,
  totalBreaths: 0,
  status: 'completed',
  hasHr: true,
  hasPower: true,
  description:
    `Demo: VO2max ramp test for a ${DEMO_WEIGHT_KG} kg cyclist (FTP ${DEMO_FTP_W} W, FatMax ${DEMO_FATMAX_W} W). ` +
    'Synthetically generated data.',
  rpeData: JSON.stringify(DEMO_RPE),
  protocolConfig: JSON.stringify(DEMO_PROTOCOL_CONFIG),
} as const

/** One generated breath, with the fields of a live session's history point:
 *  every value present, and the smoothing's raw values absent. */
export interface DemoReading {
  second: number
  vo2: number
  vco2: number
  rer: number
  caloriesPerMin: number
  fatPct: number
  carbPct: number
  breathRate: number
  minuteVentilation: number
  tidalVolumeMl: number
  etCo2Pct: number
  etO2Pct: number
  power: number
  hr: number
  cadence: number
  vo2Raw: null
  vco2Raw: null
  rerRaw: null
  fatPctRaw: null
  carbPctRaw: null
  caloriesPerMinRaw: null
  breathRateRaw: null
  minuteVentilationRaw: null
}

/** The seeded source: a 32-bit linear congruential generator starting at 42;
 *  each draw is a value in [0, 1]. */
export function demoRandom(seed = 42): () => number {
  let state = seed | 0
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) | 0
    return (state >>> 0) / 4294967295
  }
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x))

/** The stage that holds second t and how far into it t is (0 ... 1); past
 *  the end the last stage, fully done. */
export function demoStageAt(t: number): { stage: DemoStage; progress: number } {
  let start = 0
  for (const stage of DEMO_STAGES) {
    if (t >= start && t < start + stage.durationS) return { stage, progress: (t - start) / stage.durationS }
    start += stage.durationS
  }
  return { stage: DEMO_STAGES[DEMO_STAGES.length - 1], progress: 1 }
}

// Target curves of the target power P in watts.
export const demoTargets = {
  vo2: (p: number) => (p <= 0 ? 350 : Math.min(350 + 11 * p, 4650)),
  rer(p: number): number {
    if (p <= 0) return 0.82
    const x = p / 400
    if (x < 0.45) return 0.83 + (x / 0.45) * 0.04
    if (x < 0.8) return 0.87 + ((x - 0.45) / 0.35) ** 2 * 0.13
    return 1 + ((x - 0.8) / 0.2) * 0.18
  },
  hr: (p: number, progress: number) => (p <= 0 ? 58 : Math.round(58 + clamp(p / 400, 0, 1) * 130 + progress * 2)),
  breathRate(p: number): number {
    if (p <= 0) return 13
    const x = clamp(p / 400, 0, 1)
    return x < 0.8 ? 13 + (x / 0.8) * 22 : 35 + ((x - 0.8) / 0.2) ** 2 * 22
  },
  veVo2(p: number): number {
    if (p <= 220) return 30 - 7 * clamp(p / 220, 0, 1)
    if (p <= 320) return 23 + (3 * (p - 220)) / 100
    return 26 + 12 * ((p - 320) / 80) ** 1.3
  },
  etO2(p: number): number {
    if (p <= 220) return 15.9 - 1.1 * clamp(p / 220, 0, 1)
    if (p <= 320) return 14.8 - (0.1 * (p - 220)) / 100
    return 14.7 + 1.4 * clamp((p - 320) / 80, 0, 1)
  },
  etCo2(p: number): number {
    if (p <= 220) return 4.7 + 0.9 * clamp(p / 220, 0, 1)
    if (p <= 320) return 5.6 + (0.15 * (p - 220)) / 100
    return 5.75 - 1 * clamp((p - 320) / 80, 0, 1)
  },
}

function generate(): DemoReading[] {
  const draw = demoRandom()
  const jitter = (center: number, width: number) => center + (draw() - 0.5) * 2 * width
  const readings: DemoReading[] = []
  let t = 0
  while (t < DEMO_TOTAL_S) {
    const { stage, progress } = demoStageAt(t)
    const p = stage.targetWatts
    const coolDown = stage.name === 'Cool-down'
    const vo2 = jitter(demoTargets.vo2(p), 25)
    const rer = clamp(jitter(demoTargets.rer(p), 0.01), 0.7, 1.25)
    const vco2 = vo2 * rer
    // Substrates from VO2 and VCO2 in L/min (g/min), energy in kcal/min.
    const vo2L = vo2 / 1000
    const vco2L = vco2 / 1000
    const fat = Math.max(0, 1.67 * vo2L - 1.67 * vco2L)
    const carb = Math.max(0, 4.55 * vco2L - 3.21 * vo2L)
    const fatEnergy = 9 * fat
    const total = fatEnergy + 4 * carb
    const fatShare = total === 0 ? 50 : (fatEnergy / total) * 100
    const fatPct = clamp(fatShare, 0, 100)
    const carbPct = clamp(100 - fatShare, 0, 100)
    const caloriesPerMin = 3.941 * vo2L + 1.106 * vco2L
    const hrTarget = coolDown ? Math.round(jitter(58 + 40 * (1 - progress), 2)) : demoTargets.hr(p, progress)
    const power = Math.round(jitter(p, 4))
    const cadence = Math.round(jitter(p > 350 ? 82 : 90, 3))
    const breathRate = jitter(demoTargets.breathRate(p), 1)
    const minuteVentilation = jitter((demoTargets.veVo2(p) * vo2) / 1000, 1.5)
    const tidalVolumeMl = (minuteVentilation * 1000) / breathRate
    const etCo2Pct = jitter(demoTargets.etCo2(p), 0.03)
    const etO2Pct = jitter(demoTargets.etO2(p), 0.04)
    const hr = Math.round(clamp(jitter(hrTarget, 1), 53, 191))
    readings.push({
      second: Math.round(t),
      vo2,
      vco2,
      rer,
      caloriesPerMin,
      fatPct,
      carbPct,
      breathRate,
      tidalVolumeMl,
      minuteVentilation,
      etCo2Pct,
      etO2Pct,
      power,
      hr,
      cadence,
      vo2Raw: null,
      vco2Raw: null,
      rerRaw: null,
      fatPctRaw: null,
      carbPctRaw: null,
      caloriesPerMinRaw: null,
      breathRateRaw: null,
      minuteVentilationRaw: null,
    })
    t += Math.max(0.8, jitter(60 / breathRate, 0.15))
  }
  return readings
}

let generated: readonly DemoReading[] | null = null

/** The demo breaths; every call returns the same list. */
export function generateDemoReadings(): readonly DemoReading[] {
  generated ??= Object.freeze(generate().map((r) => Object.freeze(r)))
  return generated
}

/** The demo session as a full stored-session record: the printed demo
 *  session with its breath count, no person and no analyser name, its
 *  analyser marked as simulated. `name` and `description` are what the
 *  screen shows. */
export function demoSessionRecord(name: string = DEMO_SESSION.name, description: string = DEMO_SESSION.description): Session {
  return {
    id: DEMO_SESSION.id,
    personId: '',
    deviceId: null,
    name,
    activityType: DEMO_SESSION.activityType,
    protocol: DEMO_SESSION.protocol,
    protocolConfig: DEMO_SESSION.protocolConfig,
    description,
    startedAt: DEMO_SESSION.startedAt,
    endedAt: DEMO_SESSION.endedAt,
    durationSeconds: DEMO_SESSION.durationSeconds,
    totalBreaths: generateDemoReadings().length,
    status: DEMO_SESSION.status,
    hasPower: DEMO_SESSION.hasPower,
    hasHr: DEMO_SESSION.hasHr,
    rpeData: DEMO_SESSION.rpeData,
    createdAt: DEMO_SESSION.startedAt,
    spiroDeviceName: null,
    spiroDeviceType: null,
    spiroFirmware: null,
    spiroSerial: null,
    spiroBatteryPct: null,
    spiroIsDemo: true,
    hrDeviceName: null,
    hrIsDemo: false,
    powerDeviceName: null,
    powerIsDemo: false,
    metabolicModel: 'calibre',
    venturiSize: null,
    maskSize: null,
  }
}

/** The list's demo entry: the demo session with its breath count. */
export function demoSessionSummary(): Session {
  return demoSessionRecord()
}
