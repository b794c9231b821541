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
import { invokeCommand } from '../backend/door'
import type { LiveAnalyser, LiveSource, LiveState } from '../backend/liveRecords'
import { errorText, logger } from '../ground/logger'
import { protocolFromText } from '../protocols/storedProtocol'
import type { ActivityType } from './liveSession'
import { resumeSession } from './sessionControl'

const ACTIVITIES: readonly ActivityType[] = ['cycling', 'running', 'rest', 'general']

function restoreAnalyser(analyser: LiveAnalyser): void {
  if (analyser.isDemo) {
    Object.assign(deviceState, {
      demoAnalyser: true, spiroConnected: true, spiroDeviceType: 'Calibre', spiroDeviceName: DEMO_DEVICES.analyser.entry.name,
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

function restoreSource(kind: 'hr' | 'power', source: LiveSource): void {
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
export function applyLiveState(answer: LiveState, now = Date.now()): void {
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
      protocol: protocolFromText(answer.protocolConfig),
      metabolicMode: answer.metabolicMode,
    },
    now,
  )
}

let asked: Promise<void> | null = null

/** Asks the back end once per page; a failure only logs (the page then starts idle). */
export function resumeLiveSessionOnce(): Promise<void> {
  asked ??= invokeCommand('get_live_state').then(
    (answer) => applyLiveState(answer),
    (err) => logger.warn(`[Session] Could not ask what runs: ${errorText(err)}`),
  )
  return asked
}

/** Forgets that it asked (tests start each case fresh). */
export function resetLiveResume(): void {
  asked = null
}
