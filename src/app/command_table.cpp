/*
 * Holds the fixed list of commands as data and answers two questions about it: all rows in order,
 * or one row by name. Both answers point into the same list, which is built on first use and not
 * changed afterwards. The registry checks each body against these rows, so a new command needs its
 * row here before a body can be added under its name.
 */
#include "app/command_table.h"

namespace ventalora::app {

namespace {

using enum ArgKind;
// Short names for the mode and flag columns. The last two columns are both plain bool, so a row
// with them swapped still compiles: the state flag comes first, then the one for the application
// handle.
constexpr auto kSync = CommandMode::sync;
constexpr auto kAsync = CommandMode::async;
constexpr bool kState = true;
constexpr bool kNoState = false;
constexpr bool kApp = true;
constexpr bool kNoApp = false;

// As a static inside a function, the list is ready even for a caller that runs during another
// file's static initialisation, and two threads making the first call build it only once.
const std::vector<CommandDef>& table() {
  // Columns are name, mode, parameters, state, application handle; {} means no parameters. For
  // example, create_person has nine parameters of which only name is required, runs sync, and gets
  // the state but no handle. Changing a row's mode also means moving its body between add_sync and
  // add_async, or registering it throws.
  static const std::vector<CommandDef> rows{
      // Persons and sessions (store).
      {"list_persons", kSync, {}, kState, kNoApp},
      {"create_person",
       kSync,
       {{"name", text},
        {"heightCm", optional_number},
        {"weightKg", optional_number},
        {"birthYear", optional_integer},
        {"gender", optional_text},
        {"hrMax", optional_integer},
        {"ftpWatts", optional_integer},
        {"units", optional_text},
        {"primarySport", optional_text}},
       kState,
       kNoApp},
      {"update_person",
       kSync,
       {{"personId", text},
        {"name", text},
        {"avatarColor", text},
        {"heightCm", optional_number},
        {"weightKg", optional_number},
        {"birthYear", optional_integer},
        {"gender", optional_text},
        {"hrMax", optional_integer},
        {"ftpWatts", optional_integer},
        {"notes", optional_text},
        {"units", optional_text},
        {"primarySport", optional_text}},
       kState,
       kNoApp},
      {"delete_person", kSync, {{"personId", text}}, kState, kNoApp},
      {"set_active_person", kSync, {{"personId", text}}, kState, kNoApp},
      {"get_active_person", kSync, {}, kState, kNoApp},
      {"list_sessions", kSync, {{"personId", optional_text}}, kState, kNoApp},
      {"get_session", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"get_session_readings", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"get_session_raw_samples", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"delete_session", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"update_session_name", kSync, {{"sessionId", text}, {"name", text}}, kState, kNoApp},
      {"update_session_description", kSync, {{"sessionId", text}, {"description", text}}, kState, kNoApp},
      {"update_session_protocol_config", kSync, {{"sessionId", text}, {"protocolConfig", text}}, kState, kNoApp},
      {"save_session_rpe", kSync, {{"sessionId", text}, {"rpeData", text}}, kState, kNoApp},
      {"export_session_csv", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"export_session_json", kSync, {{"sessionId", text}}, kState, kNoApp},
      {"get_vo2master_settings", kSync, {}, kState, kNoApp},
      {"get_licenses_text", kSync, {}, kNoState, kNoApp},
      // Live session.
      {"start_preview_session", kAsync, {{"recordRaw", optional_boolean}}, kState, kApp},
      {"begin_recording", kAsync, {{"activityType", optional_text}, {"protocolConfig", optional_text}}, kState,
       kNoApp},
      {"stop_preview", kAsync, {}, kState, kApp},
      {"stop_live", kAsync, {}, kState, kApp},
      {"get_metabolic_mode", kAsync, {}, kState, kNoApp},
      // Demo devices.
      // Takes the state: the demo analyser's source stores its readings under
      // the session cells.
      {"start_demo_device", kAsync, {{"deviceType", text}}, kState, kApp},
      {"stop_demo_device", kAsync, {{"deviceType", text}}, kNoState, kNoApp},
      {"stop_demo_all", kAsync, {}, kNoState, kNoApp},
      {"get_demo_status", kAsync, {}, kNoState, kNoApp},
      {"start_demo_preview", kAsync, {}, kState, kApp},
      // Bluetooth.
      {"scan_devices", kAsync, {}, kState, kNoApp},
      {"check_ble_available", kAsync, {}, kState, kNoApp},
      {"connect_device", kAsync, {{"deviceId", text}, {"deviceType", text}}, kState, kApp},
      {"disconnect_device", kAsync, {{"deviceId", text}}, kState, kNoApp},
      {"get_device_status", kAsync, {}, kState, kNoApp},
      {"get_kvx1_sensor_status", kAsync, {}, kState, kNoApp},
      {"debug_power_device", kAsync, {}, kState, kNoApp},
      {"export_ble_log", kAsync, {}, kState, kApp},
      // Analysers and trainers.
      {"start_calibration", kAsync, {}, kState, kApp},
      {"calibrate_power_meter", kAsync, {}, kState, kNoApp},
      {"get_vo2master_status", kAsync, {}, kState, kNoApp},
      {"update_vo2master_settings", kAsync, {{"venturi", text}, {"mask", text}}, kState, kNoApp},
      {"set_trainer_target_power", kAsync, {{"watts", int16}}, kState, kNoApp},
      {"set_trainer_free_ride", kAsync, {}, kState, kNoApp},
      {"stop_trainer_control", kAsync, {}, kState, kNoApp},
      // ANT+.
      {"check_ant_dongle", kAsync, {}, kState, kNoApp},
      {"scan_ant_devices", kAsync, {}, kState, kNoApp},
      {"connect_ant", kAsync, {{"wantPower", boolean}, {"wantHr", boolean}}, kState, kApp},
  };
  return rows;
}

}  // namespace

// The span looks at the static vector itself, so it copies nothing and stays valid after the call
// returns.
std::span<const CommandDef> command_table() { return table(); }

// Walks the rows from the top, which is cheap for a list this short. Should two rows share a name,
// the first wins and the second cannot be reached by name.
const CommandDef* find_command(std::string_view name) {
  for (const CommandDef& def : table()) {
    // The loop variable must stay a reference: the address returned is that of the row in the
    // static list, while a copy would be gone on return. The comparison respects case, so
    // "List_persons" finds nothing.
    if (def.name == name) return &def;
  }
  return nullptr;
}

}  // namespace ventalora::app
