// ANT+ in the device module: the search that a scan starts when a stick is
// present, the connect of an ANT+ power meter or heart-rate strap with its
// time-out and hint, and what the stream events change. Each kind has a link
// that says which device its stream is bound to and how far it got.
import { reactive } from 'vue'
import { invokeCommand } from '../backend/door'
import type { AntDeviceIdentity } from '../backend/liveRecords'
import { deviceState, type AntDeviceEntry } from './deviceState'
import { logDevice, markUserConnected } from './deviceLog'

export const ANT_CONNECT_TIMEOUT_MS = 15_000
export const ANT_ERROR_CLEAR_MS = 10_000
export const ANT_POWER_TYPE = 11
export const ANT_HR_TYPE = 120
export const ANT_POWER_NAME = 'ANT+ Power Meter'
export const ANT_HR_NAME = 'ANT+ Heart Rate'

export type AntKind = 'power' | 'hr'
export type AntLinkState = 'idle' | 'connecting' | 'streaming' | 'ended'

export interface AntLink {
  state: AntLinkState
  /** The device number the stream is bound to; null: any device of the kind. */
  deviceId: number | null
  /** The name the card shows for this stream while it is the card's device. */
  name: string | null
}

const idleLink = (): AntLink => ({ state: 'idle', deviceId: null, name: null })

/** The ANT+ stream of each kind as this page started it. */
export const antLinks = reactive<Record<AntKind, AntLink>>({ power: idleLink(), hr: idleLink() })

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))

export const antKindOf = (device: AntDeviceEntry): AntKind | null =>
  device.deviceType === ANT_POWER_TYPE ? 'power' : device.deviceType === ANT_HR_TYPE ? 'hr' : null

/** True while a stream of this page runs, whatever name its device has by now. */
export function antStreamActive(): boolean {
  return antLinks.power.state === 'streaming' || antLinks.hr.state === 'streaming'
}

export type CardOrigin = 'bluetooth' | 'ant' | 'demo'

/** The card of `kind` now shows a new device of `origin`. The back end let
 *  the card's previous device go before it connected this one (one device
 *  per kind), so the flags of the other origins go too. */
export function clearOtherSources(kind: AntKind, origin: CardOrigin): void {
  if (origin !== 'ant' && antLinks[kind].state !== 'idle') antLinks[kind] = idleLink()
  if (kind === 'hr') {
    if (origin !== 'demo') deviceState.demoHr = false
    if (origin !== 'bluetooth') deviceState.hrDeviceId = null
    deviceState.hrLost = null
  } else {
    if (origin !== 'demo') deviceState.demoPower = false
    if (origin !== 'ant') Object.assign(deviceState, { antPowerConnected: false, antPowerDeviceName: null })
    if (origin !== 'bluetooth') Object.assign(deviceState, { powerDeviceId: null, ftmsAvailable: false })
    deviceState.powerLost = null
  }
}

/** Searches for ANT+ devices (about 5.5 s) and keeps the list. */
export async function startAntSearch(): Promise<void> {
  deviceState.antScanning = true
  deviceState.antScannedDevices = []
  try {
    const list = await invokeCommand('scan_ant_devices')
    deviceState.antScannedDevices = list
    deviceState.antDongleAvailable = true
    logDevice(`ANT+ scan: ${list.length} device(s) found`)
    for (const d of list) {
      logDevice(`  → ${d.deviceTypeName} #${d.deviceId}${d.manufacturerName ? ` (${d.manufacturerName})` : ''}`)
    }
  } catch (err) {
    logDevice(`ANT+ scan: ${errorText(err)}`)
  } finally {
    deviceState.antScanning = false
  }
}

/** The ANT+ step of a device scan: asks whether a stick is there and, when
 *  nothing of ANT+ streams and nothing was found yet, starts a search without
 *  waiting for it. A failed check changes nothing. */
export async function antScanStep(): Promise<void> {
  let present: boolean
  try {
    present = (await invokeCommand('check_ant_dongle')) === true
  } catch {
    return
  }
  deviceState.antDongleAvailable = present
  const active = deviceState.antPowerConnected || antStreamActive()
  if (present && !active && deviceState.antScannedDevices.length === 0) {
    logDevice('ANT+ USB dongle detected — scanning...')
    void startAntSearch()
  }
}

const HINTED = ['timed out', 'Timeout', 'Access denied', 'insufficient permissions', 'claim']

class ConnectTimedOut extends Error {
  constructor() {
    super('Connection timed out')
  }
}

/** A number that names one connect attempt to the back end, so that a timed
 *  out attempt can be cancelled there. */
function newAttempt(): number {
  return 1 + Math.floor(Math.random() * 0x7ffffffe)
}

/** The device number to bind a kind's stream to: the chosen row's for its
 *  kind, else the device the running stream of the kind is bound to. */
function deviceFor(kind: AntKind, chosen: AntDeviceEntry | undefined): number | null {
  if (chosen && antKindOf(chosen) === kind) return chosen.deviceId
  return antLinks[kind].state === 'streaming' ? antLinks[kind].deviceId : null
}

function showFailure(text: string): void {
  logDevice(`ANT+ connection failed: ${text}`)
  const hint = HINTED.some((h) => text.includes(h)) ? ' Try unplugging and re-inserting the USB stick.' : ''
  deviceState.scanError = `ANT+ failed: ${text}.${hint}`
  setTimeout(() => {
    if (deviceState.scanError?.startsWith('ANT+')) deviceState.scanError = null
  }, ANT_ERROR_CLEAR_MS)
}

/** Connects the ANT+ streams asked for, the chosen device's kind bound to that
 *  device; never rejects. When the back end has not answered within 15 s the
 *  attempt is cancelled there, so no stream starts behind a shown failure. */
export async function connectAnt(wantPower: boolean, wantHr: boolean, chosen?: AntDeviceEntry): Promise<void> {
  markUserConnected()
  deviceState.isConnecting = true
  const label = [wantPower ? 'Power' : null, wantHr ? 'HR' : null].filter(Boolean).join(' + ')
  logDevice(`Connecting ANT+ ${label}...`)
  const kinds = [wantPower ? 'power' : null, wantHr ? 'hr' : null].filter((k): k is AntKind => k !== null)
  const before = Object.fromEntries(kinds.map((k) => [k, { ...antLinks[k] }])) as Partial<Record<AntKind, AntLink>>
  const chosenKind = chosen ? antKindOf(chosen) : null
  // A kind that streams is kept, unless its row names another device: the
  // back end then replaces the stream.
  const kept = (kind: AntKind) =>
    before[kind]?.state === 'streaming' && (kind !== chosenKind || before[kind]?.deviceId === chosen?.deviceId)
  const args = { wantPower, wantHr, attempt: newAttempt() } as {
    wantPower: boolean; wantHr: boolean; attempt: number; powerDeviceNumber?: number; hrDeviceNumber?: number
  }
  for (const kind of kinds) {
    const deviceId = deviceFor(kind, chosen)
    if (deviceId !== null) args[kind === 'power' ? 'powerDeviceNumber' : 'hrDeviceNumber'] = deviceId
    if (!kept(kind)) antLinks[kind] = { state: 'connecting', deviceId, name: null }
  }
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new ConnectTimedOut()), ANT_CONNECT_TIMEOUT_MS)
    })
    await Promise.race([invokeCommand('connect_ant', args), timeout])
    deviceState.antDongleAvailable = true
    // A kind that kept its stream keeps the name its device told, and its
    // card is set only when the user picked a row of that kind (after
    // disconnecting it from the card, say).
    for (const kind of kinds) {
      const link = antLinks[kind]
      if (!kept(kind)) Object.assign(link, { state: 'streaming', name: kind === 'power' ? ANT_POWER_NAME : ANT_HR_NAME })
      else if (kind !== chosenKind) continue
      clearOtherSources(kind, 'ant')
      if (kind === 'power') {
        Object.assign(deviceState, { antPowerConnected: true, powerConnected: true, antPowerDeviceName: link.name, powerDeviceName: link.name })
      } else {
        Object.assign(deviceState, { hrConnected: true, hrDeviceName: link.name })
      }
    }
    logDevice(`ANT+ ${label} connected`)
  } catch (err) {
    if (err instanceof ConnectTimedOut) {
      void invokeCommand('cancel_ant_connect', { attempt: args.attempt }).catch(() => {})
    }
    for (const kind of kinds) antLinks[kind] = before[kind] ?? idleLink()
    showFailure(errorText(err))
  } finally {
    clearTimeout(timer)
    deviceState.isConnecting = false
  }
}

/** True while the card of the kind shows this page's ANT+ stream (and not a
 *  Bluetooth or demo device connected since). */
function cardShowsLink(kind: AntKind): boolean {
  const { name } = antLinks[kind]
  return kind === 'power'
    ? deviceState.powerConnected && deviceState.powerDeviceName === name
    : deviceState.hrConnected && deviceState.hrDeviceName === name
}

/** "ant-device-identity": the device of a running stream told its name. */
export function applyAntIdentity(identity: AntDeviceIdentity): void {
  const kind = identity.deviceType
  const link = antLinks[kind]
  if (link.state !== 'streaming') return
  const shown = cardShowsLink(kind)
  link.name = identity.name
  if (kind === 'power') deviceState.antPowerDeviceName = identity.name
  if (!shown) return
  if (kind === 'power') deviceState.powerDeviceName = identity.name
  else deviceState.hrDeviceName = identity.name
}

/** "ant-disconnected": that stream has ended (its device or the stick went
 *  away). Only its own fields are cleared (a Bluetooth device of the kind
 *  connected meanwhile stays) and the card shows the device lost. Whether the
 *  stick is still there is asked again: the devices around it are searched
 *  anew, or the stale list goes with the stick. Returns the kind whose shown
 *  values are gone, or null. */
export function applyAntDisconnected(payload: string): AntKind | null {
  if (payload !== 'power' && payload !== 'hr') return null
  const kind: AntKind = payload
  const link = antLinks[kind]
  if (link.state !== 'streaming') return null
  const shown = cardShowsLink(kind)
  antLinks[kind] = { state: 'ended', deviceId: link.deviceId, name: link.name }
  if (kind === 'power') Object.assign(deviceState, { antPowerConnected: false, antPowerDeviceName: null })
  if (shown && kind === 'power') Object.assign(deviceState, { powerConnected: false, powerDeviceName: null, powerLost: link.name })
  if (shown && kind === 'hr') Object.assign(deviceState, { hrConnected: false, hrDeviceName: null, hrLost: link.name })
  logDevice(`ANT+ ${kind === 'power' ? 'Power' : 'HR'} disconnected`)
  invokeCommand('check_ant_dongle')
    .then((present) => {
      deviceState.antDongleAvailable = present === true
      if (present === true) void searchAntAgain()
      else deviceState.antScannedDevices = []
    })
    .catch(() => {})
  return shown ? kind : null
}

/** A new search, unless one runs: when the picker opens, and after a stream
 *  ended, so that a device switched on since can be picked. */
export function searchAntAgain(): Promise<void> {
  if (!deviceState.antDongleAvailable || deviceState.antScanning) return Promise.resolve()
  return startAntSearch()
}

/** The card's Disconnect of its ANT+ device: the back end closes the stream
 *  (and, since the page let go itself, tells nothing of its end). */
export async function disconnectAnt(kind: AntKind): Promise<void> {
  markUserConnected()
  antLinks[kind] = idleLink()
  if (kind === 'power') Object.assign(deviceState, { antPowerConnected: false, antPowerDeviceName: null })
  try {
    await invokeCommand('disconnect_ant', { deviceType: kind })
    logDevice(`ANT+ ${kind === 'power' ? 'Power' : 'HR'} disconnected`)
  } catch (err) {
    logDevice(`ANT+ disconnect failed: ${errorText(err)}`)
  }
}

/** True while the card of the kind shows this page's ANT+ stream. */
export function cardShowsAnt(kind: AntKind): boolean {
  return antLinks[kind].state === 'streaming' && cardShowsLink(kind)
}

/** Forgets the links (tests start each case fresh). */
export function resetAntLinks(): void {
  antLinks.power = idleLink()
  antLinks.hr = idleLink()
}

/** The shown text of a link's state (none while idle). */
export function antStateText(t: (key: string) => string, state: AntLinkState): string | null {
  if (state === 'connecting') return t('devices.ant_state_connecting')
  if (state === 'streaming') return t('devices.ant_state_streaming')
  if (state === 'ended') return t('devices.ant_state_ended')
  return null
}
