// Every back-end command by name, with its camelCase arguments and what it
// answers. A name that is not listed here does not compile.
//
// "JSON text" results are strings holding a JSON document that the caller
// parses; commands that only change something answer null.

/** A string that holds a JSON document. */
export type JsonText = string

type NoArgs = Record<string, never>

export interface PersonFields {
  name: string
  heightCm?: number | null
  weightKg?: number | null
  birthYear?: number | null
  gender?: string | null
  hrMax?: number | null
  ftpWatts?: number | null
  units?: string | null
  primarySport?: string | null
}

export interface Commands {
  // Persons and sessions.
  list_persons: { args: NoArgs; result: JsonText }
  create_person: { args: PersonFields; result: JsonText }
  update_person: {
    args: PersonFields & { personId: string; avatarColor: string; notes?: string | null }
    result: null
  }
  delete_person: { args: { personId: string }; result: null }
  set_active_person: { args: { personId: string }; result: null }
  get_active_person: { args: NoArgs; result: JsonText }
  list_sessions: { args: { personId?: string | null }; result: JsonText }
  get_session: { args: { sessionId: string }; result: JsonText }
  get_session_readings: { args: { sessionId: string }; result: JsonText }
  get_session_raw_samples: { args: { sessionId: string }; result: JsonText }
  delete_session: { args: { sessionId: string }; result: null }
  update_session_name: { args: { sessionId: string; name: string }; result: null }
  update_session_description: { args: { sessionId: string; description: string }; result: null }
  update_session_protocol_config: { args: { sessionId: string; protocolConfig: JsonText }; result: null }
  save_session_rpe: { args: { sessionId: string; rpeData: JsonText }; result: null }
  /** The CSV document itself (not JSON text). */
  export_session_csv: { args: { sessionId: string }; result: string }
  /** The pretty-printed JSON document, saved as it is. */
  export_session_json: { args: { sessionId: string }; result: string }
  /** The back end writes the export straight into the Downloads folder
   *  (never replacing a file) and answers the name of the file written. */
  save_session_export: { args: { sessionId: string; format: 'csv' | 'json' }; result: string }
  get_vo2master_settings: { args: NoArgs; result: unknown }
  get_licenses_text: { args: NoArgs; result: string }
  // Live session.
  start_preview_session: { args: { recordRaw?: boolean | null }; result: unknown }
  begin_recording: { args: { activityType?: string | null; protocolConfig?: JsonText | null }; result: string }
  stop_preview: { args: NoArgs; result: unknown }
  stop_live: { args: NoArgs; result: unknown }
  get_metabolic_mode: { args: NoArgs; result: unknown }
  get_live_state: { args: NoArgs; result: unknown }
  // Demo devices.
  start_demo_device: { args: { deviceType: string }; result: unknown }
  stop_demo_device: { args: { deviceType: string }; result: unknown }
  stop_demo_all: { args: NoArgs; result: unknown }
  get_demo_status: { args: NoArgs; result: unknown }
  start_demo_preview: { args: NoArgs; result: unknown }
  // Bluetooth.
  scan_devices: { args: NoArgs; result: unknown }
  check_ble_available: { args: NoArgs; result: boolean }
  connect_device: { args: { deviceId: string; deviceType: string }; result: unknown }
  disconnect_device: { args: { deviceId: string }; result: unknown }
  get_device_status: { args: NoArgs; result: unknown }
  get_kvx1_sensor_status: { args: NoArgs; result: unknown }
  debug_power_device: { args: NoArgs; result: unknown }
  export_ble_log: { args: NoArgs; result: unknown }
  // Analysers and trainers.
  start_calibration: { args: NoArgs; result: unknown }
  calibrate_power_meter: { args: NoArgs; result: unknown }
  get_vo2master_status: { args: NoArgs; result: unknown }
  update_vo2master_settings: { args: { venturi: string; mask: string }; result: unknown }
  set_trainer_target_power: { args: { watts: number }; result: unknown }
  set_trainer_free_ride: { args: NoArgs; result: unknown }
  stop_trainer_control: { args: NoArgs; result: unknown }
  // ANT+.
  check_ant_dongle: { args: NoArgs; result: boolean }
  scan_ant_devices: { args: NoArgs; result: unknown }
  connect_ant: {
    args: { wantPower: boolean; wantHr: boolean; powerDeviceNumber?: number; hrDeviceNumber?: number; attempt?: number }
    result: unknown
  }
  cancel_ant_connect: { args: { attempt?: number }; result: unknown }
  disconnect_ant: { args: { deviceType: 'power' | 'hr' }; result: unknown }
}

export type CommandName = keyof Commands
export type CommandArgs<N extends CommandName> = Commands[N]['args']
export type CommandResult<N extends CommandName> = Commands[N]['result']

/** The argument list of a call: optional when the command takes no required argument. */
export type CommandArgList<N extends CommandName> =
  {} extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>]

/** The payload of "download-finished": the program saved (or failed to save)
 *  a download of the page into the user's Downloads folder. */
export interface DownloadFinished {
  /** The address the page downloaded (a blob: address). */
  url: string
  /** The name of the file written (the page's name, made safe and unique). */
  fileName: string
  ok: boolean
  /** Why the download failed; null when it succeeded. */
  error: string | null
}

/** A recording's values could not be stored; told once per distinct error of an outage. */
export interface RecordingStoreFailed {
  sessionId: string
  /** The database's own text. */
  error: string
}

/** Storing a recording's values works again after failures. */
export interface RecordingStoreRecovered {
  sessionId: string
}

export interface Events {
  'breath-data': unknown
  'preview-data': unknown
  'hr-data': unknown
  'power-data': unknown
  'metabolic-mode': unknown
  'vo2master-status': unknown
  'spiro-battery': unknown
  'calibration-log': unknown
  'ant-device-identity': unknown
  'cycling-dynamics': unknown
  'device-disconnected': unknown
  'ant-disconnected': unknown
  'download-finished': DownloadFinished
  'recording-store-failed': RecordingStoreFailed
  'recording-store-recovered': RecordingStoreRecovered
}

export type EventName = keyof Events

/** The command names in the order of the back end's table. */
export const COMMAND_NAMES = [
  'list_persons', 'create_person', 'update_person', 'delete_person', 'set_active_person', 'get_active_person',
  'list_sessions', 'get_session', 'get_session_readings', 'get_session_raw_samples', 'delete_session',
  'update_session_name', 'update_session_description', 'update_session_protocol_config', 'save_session_rpe',
  'export_session_csv', 'export_session_json', 'save_session_export', 'get_vo2master_settings', 'get_licenses_text',
  'start_preview_session', 'begin_recording', 'stop_preview', 'stop_live', 'get_metabolic_mode', 'get_live_state',
  'start_demo_device', 'stop_demo_device', 'stop_demo_all', 'get_demo_status', 'start_demo_preview',
  'scan_devices', 'check_ble_available', 'connect_device', 'disconnect_device', 'get_device_status',
  'get_kvx1_sensor_status', 'debug_power_device', 'export_ble_log',
  'start_calibration', 'calibrate_power_meter', 'get_vo2master_status', 'update_vo2master_settings',
  'set_trainer_target_power', 'set_trainer_free_ride', 'stop_trainer_control',
  'check_ant_dongle', 'scan_ant_devices', 'connect_ant', 'cancel_ant_connect', 'disconnect_ant',
] as const satisfies readonly CommandName[]

// Every name of the map is in the list above (the list cannot miss one).
type Unlisted = Exclude<CommandName, (typeof COMMAND_NAMES)[number]>
const everyCommandListed: [Unlisted] extends [never] ? true : Unlisted = true
void everyCommandListed
