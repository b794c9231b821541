/*
 * Supplies the SQL text that builds the schema and converts old keys, plus two checks on text that
 * comes back from SQLite. Nothing here opens a database or runs a statement: a caller replays the
 * list in order, hands each error text to the ignorable check, and runs the conversion script as
 * one batch. The script is assembled on request from a template and the shared UUID expression,
 * while the list is plain data over string literals. Both exported constants are const at
 * namespace scope, so they get external linkage only through the extern declarations in the
 * included header.
 */
#include "db/migrations.h"

namespace ventalora::db {

// Position matters: a table comes before its indexes and before the ALTER statements that extend
// it, and replaying from the top relies on that. CREATE ... IF NOT EXISTS skips an existing table
// whole, so a column added to a CREATE text never reaches a file that already has the table; that
// takes a new ALTER at the end. SQLite refuses to add a NOT NULL column without a non-null
// default, hence the DEFAULT 0 on such flags and counts. The size 41 must match the header; one
// more entry without raising it does not compile, while one fewer leaves an empty text at the end.
const std::array<std::string_view, 41> MIGRATIONS = {
    // 1
    "CREATE TABLE IF NOT EXISTS persons ("
    "id TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "avatar_color TEXT NOT NULL DEFAULT '#3B82F6', "
    "height_cm REAL, "
    "weight_kg REAL, "
    "birth_year INTEGER, "
    "gender TEXT, "
    "hr_max INTEGER, "
    "ftp_watts INTEGER, "
    "notes TEXT, "
    "is_active INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')));",
    // 2
    "CREATE TABLE IF NOT EXISTS devices ("
    "id TEXT PRIMARY KEY, "
    "device_type TEXT NOT NULL, "
    "serial_number TEXT, "
    "name TEXT NOT NULL, "
    "mac_address TEXT, "
    "firmware_version TEXT, "
    "last_calibrated_at TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')));",
    // 3
    "CREATE TABLE IF NOT EXISTS sessions ("
    "id TEXT PRIMARY KEY, "
    "person_id TEXT NOT NULL, "
    "device_id TEXT, "
    "name TEXT NOT NULL, "
    "activity_type TEXT NOT NULL DEFAULT 'rest', "
    "protocol TEXT, "
    "protocol_config TEXT, "
    "started_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "ended_at TEXT, "
    "duration_seconds INTEGER, "
    "total_breaths INTEGER DEFAULT 0, "
    "status TEXT NOT NULL DEFAULT 'active', "
    "has_power INTEGER NOT NULL DEFAULT 0, "
    "has_hr INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "FOREIGN KEY (person_id) REFERENCES persons(id), "
    "FOREIGN KEY (device_id) REFERENCES devices(id));",
    // 4
    "CREATE TABLE IF NOT EXISTS session_readings ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "second INTEGER NOT NULL, "
    "breath_count INTEGER, "
    "breath_duration_s REAL, "
    "oxygen_pct REAL, "
    "carbon_dioxide_pct REAL, "
    "breath_volume_ml REAL, "
    "temperature_c REAL, "
    "humidity_pct REAL, "
    "ie_ratio REAL, "
    "ambient_temperature_c REAL, "
    "ambient_humidity_pct REAL, "
    "ambient_pressure_hpa REAL, "
    "stpd_factor REAL, "
    "volume_stpd_ml REAL, "
    "ve_stpd REAL, "
    "vo2_ml_min REAL, "
    "vco2_ml_min REAL, "
    "rer REAL, "
    "nrer REAL, "
    "fat_pct REAL, "
    "cho_pct REAL, "
    "calories_per_min REAL, "
    "respiratory_rate REAL, "
    "heart_rate_bpm INTEGER, "
    "power_watts INTEGER, "
    "cadence_rpm INTEGER, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));",
    // 5
    "CREATE TABLE IF NOT EXISTS session_stages ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "stage_number INTEGER NOT NULL, "
    "name TEXT, "
    "target_power INTEGER, "
    "target_hr INTEGER, "
    "started_at_second INTEGER NOT NULL, "
    "ended_at_second INTEGER, "
    "avg_vo2 REAL, "
    "avg_rer REAL, "
    "avg_power REAL, "
    "avg_hr REAL, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));",
    // 6
    "CREATE TABLE IF NOT EXISTS app_state ("
    "key TEXT PRIMARY KEY, "
    "value TEXT);",
    // 7
    "CREATE INDEX IF NOT EXISTS idx_session_readings_session_second "
    "ON session_readings(session_id, second);",
    // 8
    "CREATE INDEX IF NOT EXISTS idx_sessions_person_id ON sessions(person_id);",
    // 9 - 33
    "ALTER TABLE sessions ADD COLUMN description TEXT;",
    "ALTER TABLE persons ADD COLUMN primary_sport TEXT;",
    "ALTER TABLE persons ADD COLUMN units TEXT DEFAULT 'metric';",
    "ALTER TABLE sessions ADD COLUMN rpe_data TEXT;",
    "ALTER TABLE sessions ADD COLUMN spiro_device_name TEXT;",
    "ALTER TABLE sessions ADD COLUMN spiro_device_type TEXT;",
    "ALTER TABLE sessions ADD COLUMN spiro_firmware TEXT;",
    "ALTER TABLE sessions ADD COLUMN spiro_serial TEXT;",
    "ALTER TABLE sessions ADD COLUMN spiro_battery_pct INTEGER;",
    "ALTER TABLE sessions ADD COLUMN spiro_is_demo INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE sessions ADD COLUMN hr_device_name TEXT;",
    "ALTER TABLE sessions ADD COLUMN hr_is_demo INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE sessions ADD COLUMN power_device_name TEXT;",
    "ALTER TABLE sessions ADD COLUMN power_is_demo INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE session_readings ADD COLUMN rer_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN fat_pct_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN cho_pct_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN vo2_ml_min_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN vco2_ml_min_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN calories_per_min_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN respiratory_rate_raw REAL;",
    "ALTER TABLE session_readings ADD COLUMN ve_stpd_raw REAL;",
    "ALTER TABLE sessions ADD COLUMN metabolic_model TEXT;",
    "ALTER TABLE sessions ADD COLUMN venturi_size TEXT;",
    "ALTER TABLE sessions ADD COLUMN mask_size TEXT;",
    // 34
    "CREATE TABLE IF NOT EXISTS session_analyzer_events ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "t_ms INTEGER NOT NULL, "
    "analyzer TEXT NOT NULL, "
    "kind TEXT NOT NULL, "
    "code INTEGER, "
    "message TEXT NOT NULL, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));",
    // 35
    "CREATE INDEX IF NOT EXISTS idx_session_analyzer_events_session "
    "ON session_analyzer_events(session_id, t_ms);",
    // 36
    "CREATE TABLE IF NOT EXISTS session_raw_samples ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "t_ms INTEGER NOT NULL, "
    "dev_t_ms INTEGER NOT NULL, "
    "o2_pct REAL NOT NULL, "
    "co2_pct REAL NOT NULL, "
    "rer REAL, "
    "dp_pa REAL NOT NULL, "
    "phase INTEGER NOT NULL, "
    "breath_n INTEGER NOT NULL, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));",
    // 37
    "CREATE INDEX IF NOT EXISTS idx_session_raw_samples_session "
    "ON session_raw_samples(session_id, t_ms);",
    // 38 - 40
    "ALTER TABLE session_readings ADD COLUMN end_tidal_o2_pct REAL;",
    "ALTER TABLE session_readings ADD COLUMN end_tidal_co2_pct REAL;",
    "ALTER TABLE session_readings ADD COLUMN device_rer REAL;",
    // 41: raw samples the writer could not keep up with (dropped unstored)
    "ALTER TABLE sessions ADD COLUMN raw_samples_dropped INTEGER NOT NULL DEFAULT 0;",
};

// Builds 36 characters in groups of 8-4-4-4-12. A blob of n bytes gives 2n hex digits, so 4, 2 and
// 6 bytes fill the first, second and last groups. The third and fourth groups each start with a
// prescribed digit, so substr(..., 2) drops the first of four random digits and keeps three. The
// third starts with the version, 4. The fourth starts with 8, 9, a or b: the remainder 0 to 3 plus
// one is a position in '89ab', as substr counts from one, so remainder 2 picks a. hex() returns
// capitals, hence the outer lower().
const std::string_view UUID_EXPRESSION =
    "lower(hex(randomblob(4))||'-'||hex(randomblob(2))||'-4'||substr(hex(randomblob(2)),2)||'-'||"
    "substr('89ab',abs(random())%4+1,1)||substr(hex(randomblob(2)),2)||'-'||hex(randomblob(6)))";

namespace {

// "{uuid}" marks the three places of the expression.
constexpr std::string_view kUuidScriptTemplate =
    "BEGIN;\n"
    "ALTER TABLE persons ADD COLUMN uid TEXT;\n"
    "ALTER TABLE devices ADD COLUMN uid TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN uid TEXT;\n"
    "UPDATE persons SET uid = {uuid};\n"
    "UPDATE devices SET uid = {uuid};\n"
    "UPDATE sessions SET uid = {uuid};\n"

    "CREATE TABLE persons_new ("
    "id TEXT PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "avatar_color TEXT NOT NULL DEFAULT '#3B82F6', "
    "height_cm REAL, "
    "weight_kg REAL, "
    "birth_year INTEGER, "
    "gender TEXT, "
    "hr_max INTEGER, "
    "ftp_watts INTEGER, "
    "notes TEXT, "
    "is_active INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "primary_sport TEXT, "
    "units TEXT DEFAULT 'metric');\n"
    "INSERT INTO persons_new (id, name, avatar_color, height_cm, weight_kg, birth_year, gender, "
    "hr_max, ftp_watts, notes, is_active, created_at, updated_at, primary_sport, units) "
    "SELECT uid, name, avatar_color, height_cm, weight_kg, birth_year, gender, "
    "hr_max, ftp_watts, notes, is_active, created_at, updated_at, primary_sport, units "
    "FROM persons;\n"

    "CREATE TABLE devices_new ("
    "id TEXT PRIMARY KEY, "
    "device_type TEXT NOT NULL, "
    "serial_number TEXT, "
    "name TEXT NOT NULL, "
    "mac_address TEXT, "
    "firmware_version TEXT, "
    "last_calibrated_at TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')));\n"
    "INSERT INTO devices_new (id, device_type, serial_number, name, mac_address, "
    "firmware_version, last_calibrated_at, created_at) "
    "SELECT uid, device_type, serial_number, name, mac_address, "
    "firmware_version, last_calibrated_at, created_at FROM devices;\n"

    "CREATE TABLE sessions_new ("
    "id TEXT PRIMARY KEY, "
    "person_id TEXT NOT NULL, "
    "device_id TEXT, "
    "name TEXT NOT NULL, "
    "activity_type TEXT NOT NULL DEFAULT 'rest', "
    "protocol TEXT, "
    "protocol_config TEXT, "
    "started_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "ended_at TEXT, "
    "duration_seconds INTEGER, "
    "total_breaths INTEGER DEFAULT 0, "
    "status TEXT NOT NULL DEFAULT 'active', "
    "has_power INTEGER NOT NULL DEFAULT 0, "
    "has_hr INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "description TEXT, "
    "rpe_data TEXT, "
    "spiro_device_name TEXT, "
    "spiro_device_type TEXT, "
    "spiro_firmware TEXT, "
    "spiro_serial TEXT, "
    "spiro_battery_pct INTEGER, "
    "spiro_is_demo INTEGER NOT NULL DEFAULT 0, "
    "hr_device_name TEXT, "
    "hr_is_demo INTEGER NOT NULL DEFAULT 0, "
    "power_device_name TEXT, "
    "power_is_demo INTEGER NOT NULL DEFAULT 0, "
    "metabolic_model TEXT, "
    "venturi_size TEXT, "
    "mask_size TEXT, "
    "FOREIGN KEY (person_id) REFERENCES persons(id), "
    "FOREIGN KEY (device_id) REFERENCES devices(id));\n"
    "INSERT INTO sessions_new (id, person_id, device_id, name, activity_type, protocol, "
    "protocol_config, started_at, ended_at, duration_seconds, total_breaths, status, has_power, "
    "has_hr, created_at, description, rpe_data, spiro_device_name, spiro_device_type, "
    "spiro_firmware, spiro_serial, spiro_battery_pct, spiro_is_demo, hr_device_name, hr_is_demo, "
    "power_device_name, power_is_demo, metabolic_model, venturi_size, mask_size) "
    "SELECT s.uid, "
    "(SELECT p.uid FROM persons p WHERE p.id = s.person_id), "
    "(SELECT d.uid FROM devices d WHERE d.id = s.device_id), "
    "s.name, s.activity_type, s.protocol, "
    "s.protocol_config, s.started_at, s.ended_at, s.duration_seconds, s.total_breaths, s.status, "
    "s.has_power, s.has_hr, s.created_at, s.description, s.rpe_data, s.spiro_device_name, "
    "s.spiro_device_type, s.spiro_firmware, s.spiro_serial, s.spiro_battery_pct, s.spiro_is_demo, "
    "s.hr_device_name, s.hr_is_demo, s.power_device_name, s.power_is_demo, s.metabolic_model, "
    "s.venturi_size, s.mask_size FROM sessions s;\n"

    "CREATE TABLE session_readings_new ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "second INTEGER NOT NULL, "
    "breath_count INTEGER, "
    "breath_duration_s REAL, "
    "oxygen_pct REAL, "
    "carbon_dioxide_pct REAL, "
    "breath_volume_ml REAL, "
    "temperature_c REAL, "
    "humidity_pct REAL, "
    "ie_ratio REAL, "
    "ambient_temperature_c REAL, "
    "ambient_humidity_pct REAL, "
    "ambient_pressure_hpa REAL, "
    "stpd_factor REAL, "
    "volume_stpd_ml REAL, "
    "ve_stpd REAL, "
    "vo2_ml_min REAL, "
    "vco2_ml_min REAL, "
    "rer REAL, "
    "nrer REAL, "
    "fat_pct REAL, "
    "cho_pct REAL, "
    "calories_per_min REAL, "
    "respiratory_rate REAL, "
    "heart_rate_bpm INTEGER, "
    "power_watts INTEGER, "
    "cadence_rpm INTEGER, "
    "rer_raw REAL, "
    "fat_pct_raw REAL, "
    "cho_pct_raw REAL, "
    "vo2_ml_min_raw REAL, "
    "vco2_ml_min_raw REAL, "
    "calories_per_min_raw REAL, "
    "respiratory_rate_raw REAL, "
    "ve_stpd_raw REAL, "
    "end_tidal_o2_pct REAL, "
    "end_tidal_co2_pct REAL, "
    "device_rer REAL, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));\n"
    "INSERT INTO session_readings_new (id, session_id, second, breath_count, breath_duration_s, "
    "oxygen_pct, carbon_dioxide_pct, breath_volume_ml, temperature_c, humidity_pct, ie_ratio, "
    "ambient_temperature_c, ambient_humidity_pct, ambient_pressure_hpa, stpd_factor, "
    "volume_stpd_ml, ve_stpd, vo2_ml_min, vco2_ml_min, rer, nrer, fat_pct, cho_pct, "
    "calories_per_min, respiratory_rate, heart_rate_bpm, power_watts, cadence_rpm, rer_raw, "
    "fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, vco2_ml_min_raw, calories_per_min_raw, "
    "respiratory_rate_raw, ve_stpd_raw, end_tidal_o2_pct, end_tidal_co2_pct, device_rer) "
    "SELECT r.id, (SELECT s.uid FROM sessions s WHERE s.id = r.session_id), r.second, "
    "r.breath_count, r.breath_duration_s, "
    "r.oxygen_pct, r.carbon_dioxide_pct, r.breath_volume_ml, r.temperature_c, r.humidity_pct, "
    "r.ie_ratio, r.ambient_temperature_c, r.ambient_humidity_pct, r.ambient_pressure_hpa, "
    "r.stpd_factor, r.volume_stpd_ml, r.ve_stpd, r.vo2_ml_min, r.vco2_ml_min, r.rer, r.nrer, "
    "r.fat_pct, r.cho_pct, r.calories_per_min, r.respiratory_rate, r.heart_rate_bpm, "
    "r.power_watts, r.cadence_rpm, r.rer_raw, r.fat_pct_raw, r.cho_pct_raw, r.vo2_ml_min_raw, "
    "r.vco2_ml_min_raw, r.calories_per_min_raw, r.respiratory_rate_raw, r.ve_stpd_raw, "
    "r.end_tidal_o2_pct, r.end_tidal_co2_pct, r.device_rer FROM session_readings r;\n"

    "CREATE TABLE session_stages_new ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id TEXT NOT NULL, "
    "stage_number INTEGER NOT NULL, "
    "name TEXT, "
    "target_power INTEGER, "
    "target_hr INTEGER, "
    "started_at_second INTEGER NOT NULL, "
    "ended_at_second INTEGER, "
    "avg_vo2 REAL, "
    "avg_rer REAL, "
    "avg_power REAL, "
    "avg_hr REAL, "
    "FOREIGN KEY (session_id) REFERENCES sessions(id));\n"
    "INSERT INTO session_stages_new (id, session_id, stage_number, name, target_power, target_hr, "
    "started_at_second, ended_at_second, avg_vo2, avg_rer, avg_power, avg_hr) "
    "SELECT t.id, (SELECT s.uid FROM sessions s WHERE s.id = t.session_id), t.stage_number, "
    "t.name, t.target_power, t.target_hr, t.started_at_second, t.ended_at_second, t.avg_vo2, "
    "t.avg_rer, t.avg_power, t.avg_hr FROM session_stages t;\n"

    "DROP TABLE session_stages;\n"
    "ALTER TABLE session_stages_new RENAME TO session_stages;\n"
    "DROP TABLE session_readings;\n"
    "ALTER TABLE session_readings_new RENAME TO session_readings;\n"
    "DROP TABLE sessions;\n"
    "ALTER TABLE sessions_new RENAME TO sessions;\n"
    "DROP TABLE devices;\n"
    "ALTER TABLE devices_new RENAME TO devices;\n"
    "DROP TABLE persons;\n"
    "ALTER TABLE persons_new RENAME TO persons;\n"
    "CREATE INDEX IF NOT EXISTS idx_session_readings_session_second "
    "ON session_readings(session_id, second);\n"
    "CREATE INDEX IF NOT EXISTS idx_sessions_person_id ON sessions(person_id);\n"
    "COMMIT;";

}  // namespace

// The script first gives each person, device and session a uid beside its old id, because the
// copies that follow look up the new key by the old one. For a session with person_id 3, the
// subselect finds the persons row with id 3 and writes its uid as the new person_id. A NULL
// device_id matches no device, so the lookup gives NULL, which that column accepts; a person_id
// without a person also gives NULL, but there NOT NULL refuses the row. Readings and stages keep
// their own integer ids and change only session_id.
std::string uuid_migration_sql() {
  // Must be spelled exactly as in the template, since a placeholder that is not found would stay
  // in the SQL as plain text.
  constexpr std::string_view marker = "{uuid}";
  std::string out;
  // An upper bound that lets the appends run without growing the string: the result is the
  // template plus three expressions, less the 18 characters of the three six-character markers. A
  // fourth marker in the template would still be replaced, but the factor 3 would then be too
  // small.
  out.reserve(kUuidScriptTemplate.size() + 3 * UUID_EXPRESSION.size());
  // A view that shrinks from the front; the template itself is never changed, so each call starts
  // from the same text.
  std::string_view rest = kUuidScriptTemplate;
  // Each search covers only what is left, so pos counts from the start of rest and not of the
  // template. Without a marker the body never runs and the whole text is added after the loop.
  for (auto pos = rest.find(marker); pos != std::string_view::npos; pos = rest.find(marker)) {
    // pos is also the length of the text before the marker. With rest as "uid = {uuid};" pos is 6,
    // so "uid = " is copied here.
    out.append(rest.substr(0, pos));
    // The expression goes in as SQL and not as a finished value, so SQLite works it out for each
    // row the UPDATE touches; a value made here would give all rows of a table the same key.
    out.append(UUID_EXPRESSION);
    // Drops the copied text together with the marker: in the example 6 + 6 characters go and ";"
    // remains. Leaving the marker in place would find it again at position 0 and never end the
    // loop.
    rest.remove_prefix(pos + marker.size());
  }
  // Adds everything after the last marker, which is the bulk of the script: the new tables, the
  // copies, the swap and COMMIT. In that part the tables holding references are dropped before the
  // ones they refer to, and the new tables' foreign keys already name the final tables. The
  // indexes come after the swap because dropping a table drops its indexes; created earlier, IF
  // NOT EXISTS would find the old index by name and skip it.
  out.append(rest);
  return out;
}

// Works on the message text and is case-sensitive. An empty message gives false, so it counts as a
// real error.
bool is_ignorable_migration_error(std::string_view message) {
  // A replayed ALTER gives SQLite's "duplicate column name: description", which the first phrase
  // matches; "no such table: sessions" matches neither and is reported as a failure. Both phrases
  // are searched anywhere in the text, so pass only errors raised by a migration statement.
  return message.find("duplicate column") != std::string_view::npos ||
         message.find("already exists") != std::string_view::npos;
}

// Compares the whole word while folding ASCII capitals only, so the answer does not depend on the
// locale.
bool is_integer_key_type(std::string_view declared_type) {
  constexpr std::string_view integer = "integer";
  // Settles INT (3 characters), BIGINT (6) and an empty type at once, and keeps the index below
  // within both texts, as both now have seven characters.
  if (declared_type.size() != integer.size()) return false;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // Unsigned, so that a byte above 127 compares as a positive number and cannot be taken for a
    // letter.
    auto c = static_cast<unsigned char>(declared_type[i]);
    // For 'I' this is 73 - 65 + 97 = 105, which is 'i'. The arithmetic is done in int, hence the
    // cast back.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // Needed even after the length check: VARCHAR also has seven letters and is rejected here at
    // its first one.
    if (c != static_cast<unsigned char>(integer[i])) return false;
  }
  return true;
}

}  // namespace ventalora::db
