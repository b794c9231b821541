// A page that loads while a preview or a recording runs (the window's page
// was reloaded after its renderer died): the back end tells what runs and on
// which devices, and the page shows it again: the recording bar with its
// elapsed time and Stop, the protocol at its stage, the devices on their
// cards. Asked once per page, before the dashboard's first scan, so the scan
// never connects anew what the back end holds.
import { antLinks } from '../devices/ant'
import { deviceState } from '../devices/deviceState'
import { DEMO_DEVICES } from '../devices/scan'
import { followVo2MasterStatus } from '../devices/vo2master'
import { invokeCommand } from '../frame/backend'
import { errorText, logger } from '../frame/logger'
import type { ProtocolConfig } from '../protocols/protocol'
import type { ActivityType, MetabolicMode } from './liveSession'
import { resumeSession } from './sessionControl'

interface SourceAnswer {
  origin: 'bluetooth' | 'ant' | 'demo'
  name: string | null
  deviceId: string | null
  hasFtms?: boolean
}

export interface LiveStateAnswer {
  phase: 'idle' | 'preview' | 'recording'
  sessionId: string | null
  elapsedMs: number
  metabolicMode: MetabolicMode | null
  activityType: string | null
  protocolConfig: string | null
  analyser: { id: string | null; name: string | null; deviceType: string | null; serialNumber: string | null; battery: number | null; isDemo: boolean } | null
  heartRate: SourceAnswer | null
  power: SourceAnswer | null
}

const ACTIVITIES: readonly ActivityType[] = ['cycling', 'running', 'rest', 'general']

function parseProtocol(text: string | null): ProtocolConfig | null {
  if (!text) return null
  try {
    const config = JSON.parse(text) as ProtocolConfig
    return config && Array.isArray(config.stages) ? config : null
  } catch {
    return null
  }
}

function restoreAnalyser(analyser: NonNullable<LiveStateAnswer['analyser']>): void {
  if (analyser.isDemo) {
    Object.assign(deviceState, {
      demoCalibre: true, spiroConnected: true, spiroDeviceType: 'Calibre', spiroDeviceName: DEMO_DEVICES.spiro.entry.name,
      spiroDeviceId: null, spiroSerial: 'DEMO-0001', spiroBattery: 100,
    })
    return
  }
  const type = analyser.deviceType === 'Vo2Master' || analyser.deviceType === 'Kvx1' ? analyser.deviceType : 'Calibre'
  Object.assign(deviceState, {
    spiroConnected: true, spiroDeviceType: type, spiroDeviceName: analyser.name, spiroDeviceId: analyser.id,
    spiroSerial: analyser.serialNumber, spiroBattery: analyser.battery,
  })
  if (type === 'Vo2Master') void followVo2MasterStatus()
}

function restoreSource(kind: 'hr' | 'power', source: SourceAnswer): void {
  const name = source.name ?? (kind === 'hr' ? DEMO_DEVICES.hr.entry.name : DEMO_DEVICES.power.entry.name)
  if (source.origin === 'ant') antLinks[kind] = { state: 'streaming', deviceId: null, name }
  if (kind === 'hr') {
    Object.assign(deviceState, {
      hrConnected: true, hrDeviceName: name, hrDeviceId: source.origin === 'bluetooth' ? source.deviceId : null,
      demoHr: source.origin === 'demo',
    })
  } else {
    Object.assign(deviceState, {
      powerConnected: true, powerDeviceName: name, powerDeviceId: source.origin === 'bluetooth' ? source.deviceId : null,
      demoPower: source.origin === 'demo', ftmsAvailable: source.hasFtms === true,
      antPowerConnected: source.origin === 'ant', antPowerDeviceName: source.origin === 'ant' ? name : null,
    })
  }
}

/** Takes over what the answer says runs; a card that shows a device already keeps it. */
export function applyLiveState(answer: LiveStateAnswer, now = Date.now()): void {
  if (answer.analyser && !deviceState.spiroConnected) restoreAnalyser(answer.analyser)
  if (answer.heartRate && !deviceState.hrConnected) restoreSource('hr', answer.heartRate)
  if (answer.power && !deviceState.powerConnected) restoreSource('power', answer.power)
  if (answer.phase === 'idle') return
  const activity = ACTIVITIES.find((a) => a === answer.activityType) ?? 'general'
  resumeSession(
    {
      phase: answer.phase,
      sessionId: answer.sessionId,
      elapsedMs: answer.elapsedMs,
      activityType: activity,
      protocol: parseProtocol(answer.protocolConfig),
      metabolicMode: answer.metabolicMode,
    },
    now,
  )
}

let asked: Promise<void> | null = null

/** Asks the back end once per page; a failure only logs (the page then starts idle). */
export function resumeLiveSessionOnce(): Promise<void> {
  asked ??= invokeCommand('get_live_state').then(
    (answer) => applyLiveState((typeof answer === 'string' ? JSON.parse(answer) : answer) as LiveStateAnswer),
    (err) => logger.warn(`[Session] Could not ask what runs: ${errorText(err)}`),
  )
  return asked
}

/** Forgets that it asked (tests start each case fresh). */
export function resetLiveResume(): void {
  asked = null
}
