/*
 * Builds a database file with integer keys through plain SQL, for tests that then open it with the
 * store and look at the conversion. One connection works in a fixed order: foreign key enforcement
 * off, tables and indexes, linked sample rows, then the optional rows whose parent is missing. The
 * options change only the declared type of persons.id and those extra rows, so tests can rely on
 * the literal ids and values. The file must not hold these tables yet, because the CREATE
 * statements have no IF NOT EXISTS.
 */
#include "db/support/legacy_fixture.h"

#include "db/support/sqlite_inspect.h"

namespace ventalora::db::testing {

void write_legacy_file(const std::string& path, const LegacyOptions& options) {
  auto db = raw_connection(path);
  // The orphan rows at the end break their FOREIGN KEY clauses, so their inserts would be refused
  // with enforcement on. The setting belongs to this connection and is not stored in the file.
  db.exec("PRAGMA foreign_keys=OFF;");
  // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY column, so other types go without
  // it: "INT" gives "id INT PRIMARY KEY". The comparison is case-sensitive, so "integer" takes the
  // second form too.
  std::string id_decl = options.person_id_type == "INTEGER"
                            ? "id INTEGER PRIMARY KEY AUTOINCREMENT"
                            : "id " + options.person_id_type + " PRIMARY KEY";
  db.exec("CREATE TABLE persons (" + id_decl +
          ", name TEXT NOT NULL, avatar_color TEXT NOT NULL DEFAULT '#3B82F6', height_cm REAL, "
          "weight_kg REAL, birth_year INTEGER, gender TEXT, hr_max INTEGER, ftp_watts INTEGER, "
          "notes TEXT, is_active INTEGER NOT NULL DEFAULT 0, "
          "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
          "updated_at TEXT NOT NULL DEFAULT (datetime('now')));");
  db.exec(
      "CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, device_type TEXT NOT NULL, "
      "serial_number TEXT, name TEXT NOT NULL, mac_address TEXT, firmware_version TEXT, "
      "last_calibrated_at TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')));"
      "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "person_id INTEGER NOT NULL, device_id INTEGER, name TEXT NOT NULL, "
      "activity_type TEXT NOT NULL DEFAULT 'rest', protocol TEXT, protocol_config TEXT, "
      "started_at TEXT NOT NULL DEFAULT (datetime('now')), ended_at TEXT, "
      "duration_seconds INTEGER, total_breaths INTEGER DEFAULT 0, "
      "status TEXT NOT NULL DEFAULT 'active', has_power INTEGER NOT NULL DEFAULT 0, "
      "has_hr INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')), "
      "FOREIGN KEY (person_id) REFERENCES persons(id), "
      "FOREIGN KEY (device_id) REFERENCES devices(id));"
      "CREATE TABLE session_readings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "session_id INTEGER NOT NULL, second INTEGER NOT NULL, breath_count INTEGER, "
      "breath_duration_s REAL, oxygen_pct REAL, carbon_dioxide_pct REAL, breath_volume_ml REAL, "
      "temperature_c REAL, humidity_pct REAL, ie_ratio REAL, ambient_temperature_c REAL, "
      "ambient_humidity_pct REAL, ambient_pressure_hpa REAL, stpd_factor REAL, "
      "volume_stpd_ml REAL, ve_stpd REAL, vo2_ml_min REAL, vco2_ml_min REAL, rer REAL, nrer REAL, "
      "fat_pct REAL, cho_pct REAL, calories_per_min REAL, respiratory_rate REAL, "
      "heart_rate_bpm INTEGER, power_watts INTEGER, cadence_rpm INTEGER, "
      "FOREIGN KEY (session_id) REFERENCES sessions(id));"
      "CREATE TABLE session_stages (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "session_id INTEGER NOT NULL, stage_number INTEGER NOT NULL, name TEXT, "
      "target_power INTEGER, target_hr INTEGER, started_at_second INTEGER NOT NULL, "
      "ended_at_second INTEGER, avg_vo2 REAL, avg_rer REAL, avg_power REAL, avg_hr REAL, "
      "FOREIGN KEY (session_id) REFERENCES sessions(id));"
      "CREATE TABLE app_state (key TEXT PRIMARY KEY, value TEXT);"
      "CREATE INDEX idx_session_readings_session_second ON session_readings(session_id, second);"
      "CREATE INDEX idx_sessions_person_id ON sessions(person_id);");

  // Sessions start at 10, readings at 100 and stages at 200, so a key mixed up between these
  // tables does not match by chance. Child rows name their parents by these literal ids, which is
  // why none is left to AUTOINCREMENT.
  db.exec(
      "INSERT INTO persons (id, name, height_cm, birth_year, is_active, created_at, updated_at) "
      "VALUES (1, 'Ada', 170.5, 1990, 1, '2023-01-02 03:04:05', '2023-01-02 03:04:05'), "
      "(2, 'Ben', NULL, NULL, 0, '2023-02-02 03:04:05', '2023-02-03 03:04:05');"
      "INSERT INTO devices (id, device_type, name, serial_number) "
      "VALUES (1, 'calibre', 'Calibre-7', 'SN-7');"
      "INSERT INTO sessions (id, person_id, device_id, name, activity_type, started_at, "
      "total_breaths, status, has_hr) VALUES "
      "(10, 1, 1, 'Ada ramp', 'cycling', '2023-03-01 10:00:00', 2, 'completed', 1), "
      "(11, 1, NULL, 'Ada rest', 'rest', '2023-03-02 10:00:00', 0, 'completed', 0), "
      "(12, 2, NULL, 'Ben ramp', 'running', '2023-03-03 10:00:00', 1, 'completed', 0);"
      "INSERT INTO session_readings (id, session_id, second, vo2_ml_min, heart_rate_bpm) VALUES "
      "(100, 10, 1, 1500.5, 120), (101, 10, 2, 1600.0, 121), (102, 12, 1, 900.0, NULL);"
      "INSERT INTO session_stages (id, session_id, stage_number, name, started_at_second) VALUES "
      "(200, 10, 1, 'Warm-up', 0), (201, 12, 1, 'Steady', 0);"
      "INSERT INTO app_state (key, value) VALUES ('vo2master.venturi', 'medium');");
  // Person 99 is not inserted above, yet the value satisfies the NOT NULL rule of the old table.
  // Id 13 follows the last regular session.
  if (options.orphan_session)
    db.exec("INSERT INTO sessions (id, person_id, name) VALUES (13, 99, 'Lost person');");
  // Session 98 is missing in the same way; id 103 is free, so both options can be set together.
  if (options.orphan_reading)
    db.exec("INSERT INTO session_readings (id, session_id, second) VALUES (103, 98, 5);");
}

}  // namespace ventalora::db::testing
