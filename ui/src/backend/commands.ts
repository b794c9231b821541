// Every back-end command by name, one row each: how the back end runs it, its
// camelCase arguments ("key:kind" in decoding order, see rows.ts) and how its
// answer is read at the door (door.ts), which hands callers the typed value.
// A name that is not listed here does not compile.
//
// The rows are the interface's side of the command table: the contract test
// (tests/app/commands/command_table_test.cpp) reads this map and checks each
// row against the back end's rows through its dispatcher, so a command, a
// key, a kind, a mode or a use that differs fails there.
import {
  antDeviceInfo,
  calibrationResult,
  demoStatus,
  deviceInfo,
  deviceList,
  deviceStatus,
  kvx1SensorStatus,
  vo2MasterSettings,
  vo2MasterStatus,
} from './deviceRecords'
import { liveState, metabolicMode } from './liveRecords'
import { person } from './personRecords'
import { jsonText, nothing, plainText, row, value, type ArgsOf } from './rows'
import { rawSample, session, sessionReading, sessionReadingColumns } from './sessionRecords'
import { bool, listOf, nullable } from './shape'

export const COMMANDS = {
  // Persons.
  list_persons: row('sync state', [], jsonText(listOf(person))),
  /** The row as inserted (still inactive); the first person is made active. */
  create_person: row(
    'sync state',
    [
      'name:text', 'heightCm:number?', 'weightKg:number?', 'birthYear:int32?', 'gender:text?', 'hrMax:int32?',
      'ftpWatts:int32?', 'units:text?', 'primarySport:text?',
    ],
    jsonText(person),
  ),
  /** Overwrites every column; absent values become null. */
  update_person: row(
    'sync state',
    [
      'personId:text', 'name:text', 'avatarColor:text', 'heightCm:number?', 'weightKg:number?', 'birthYear:int32?',
      'gender:text?', 'hrMax:int32?', 'ftpWatts:int32?', 'notes:text?', 'units:text?', 'primarySport:text?',
    ],
    nothing,
  ),
  delete_person: row('sync state', ['personId:text'], nothing),
  set_active_person: row('sync state', ['personId:text'], nothing),
  get_active_person: row('sync state', [], jsonText(nullable(person))),
  // Stored sessions.
  list_sessions: row('sync state', ['personId:text?'], jsonText(listOf(session))),
  get_session: row('sync state', ['sessionId:text'], jsonText(nullable(session))),
  get_session_readings: row('sync state', ['sessionId:text'], jsonText(listOf(sessionReading))),
  /** The same readings as one object of columns (a list per key), a JSON value: fewer bytes, one parse. */
  get_session_readings_columns: row('sync state', ['sessionId:text'], value(sessionReadingColumns)),
  get_session_raw_samples: row('sync state', ['sessionId:text'], jsonText(listOf(rawSample))),
  delete_session: row('sync state', ['sessionId:text'], nothing),
  update_session_name: row('sync state', ['sessionId:text', 'name:text'], nothing),
  update_session_description: row('sync state', ['sessionId:text', 'description:text'], nothing),
  /** `protocolConfig`: the protocol as JSON text, stored as given. */
  update_session_protocol_config: row('sync state', ['sessionId:text', 'protocolConfig:text'], nothing),
  /** `rpeData`: the ratings as JSON text, stored as given. */
  save_session_rpe: row('sync state', ['sessionId:text', 'rpeData:text'], nothing),
  // Exports.
  /** The CSV document itself. */
  export_session_csv: row('sync state', ['sessionId:text'], plainText),
  /** The pretty-printed JSON document, saved as it is. */
  export_session_json: row('sync state', ['sessionId:text'], plainText),
  /** Written straight into the Downloads folder (never replacing a file); answers the name of the file written. */
  save_session_export: row('async state', ['sessionId:text', 'format:csv|json'], plainText),
  // The licence notice.
  get_licenses_text: row('sync', [], plainText),
  // Live session.
  start_preview_session: row('async state+events', ['recordRaw:bool?'], nothing),
  /** `protocolConfig`: JSON text. Answers the new session's id. */
  begin_recording: row('async state', ['activityType:text?', 'protocolConfig:text?'], plainText),
  stop_preview: row('async state+events', [], nothing),
  stop_live: row('async state+events', [], nothing),
  get_metabolic_mode: row('async state', [], value(nullable(metabolicMode))),
  get_live_state: row('async state', [], value(liveState)),
  // Demo devices.
  /** Whether the device started. */
  start_demo_device: row('async state+events', ['deviceType:text'], value(bool)),
  stop_demo_device: row('async', ['deviceType:text'], nothing),
  stop_demo_all: row('async', [], nothing),
  get_demo_status: row('async', [], jsonText(demoStatus)),
  start_demo_preview: row('async state+events', [], nothing),
  // Bluetooth.
  scan_devices: row('async state', [], jsonText(deviceList)),
  check_ble_available: row('async state', [], value(bool)),
  connect_device: row('async state+events', ['deviceId:text', 'deviceType:text'], jsonText(deviceInfo)),
  disconnect_device: row('async state', ['deviceId:text'], nothing),
  get_device_status: row('async state', [], jsonText(deviceStatus)),
  /** Null unless a KVX-1 is connected and has sent a status. */
  get_kvx1_sensor_status: row('async state', [], value(nullable(kvx1SensorStatus))),
  /** The power device's diagnostic text. */
  debug_power_device: row('async state', [], plainText),
  /** Writes the Bluetooth log into the Downloads folder; answers its path. */
  export_ble_log: row('async state+events', [], plainText),
  // The VO2 Master.
  get_vo2master_settings: row('sync state', [], value(vo2MasterSettings)),
  /** Null unless a VO2 Master is connected. */
  get_vo2master_status: row('async state', [], value(nullable(vo2MasterStatus))),
  update_vo2master_settings: row('async state', ['venturi:text', 'mask:text'], nothing),
  // Calibration.
  start_calibration: row('async state+events', [], jsonText(calibrationResult)),
  /** The power meter's answer as text. */
  calibrate_power_meter: row('async state', [], plainText),
  // Smart trainer.
  set_trainer_target_power: row('async state', ['watts:int16'], nothing),
  set_trainer_free_ride: row('async state', [], nothing),
  stop_trainer_control: row('async state', [], nothing),
  // ANT+.
  check_ant_dongle: row('async state', [], value(bool)),
  scan_ant_devices: row('async state', [], jsonText(listOf(antDeviceInfo))),
  /** `attempt` names the connect, so a timed-out one can be cancelled. */
  connect_ant: row(
    'async state+events',
    ['wantPower:bool', 'wantHr:bool', 'powerDeviceNumber:int32?', 'hrDeviceNumber:int32?', 'attempt:int32?'],
    nothing,
  ),
  cancel_ant_connect: row('async state', ['attempt:int32?'], nothing),
  disconnect_ant: row('async state', ['deviceType:power|hr'], nothing),
}

export type Commands = typeof COMMANDS
export type CommandName = keyof Commands
export type CommandArgs<N extends CommandName> = ArgsOf<Commands[N]['args']>
export type CommandResult<N extends CommandName> = Commands[N]['answer'] extends { read(raw: unknown, command: string): infer R } ? R : never

/** The argument list of a call: optional when the command takes no required argument. */
export type CommandArgList<N extends CommandName> =
  {} extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>]
