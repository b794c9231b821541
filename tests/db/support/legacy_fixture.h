#pragma once
// An older database file whose persons, devices and sessions still carry
// integer keys, as earlier versions of the program wrote it.
#include <string>

namespace ventalora::db::testing {

struct LegacyOptions {
  // Declared type of persons.id (devices and sessions always use INTEGER).
  std::string person_id_type = "INTEGER";
  // Adds a session whose person no longer exists.
  bool orphan_session = false;
  // Adds a reading whose session no longer exists.
  bool orphan_reading = false;
};

// Writes the legacy file at `path`:
//   persons  1 "Ada", 2 "Ben"
//   devices  1 "Calibre-7"
//   sessions 10 "Ada ramp" (person 1, device 1), 11 "Ada rest" (person 1),
//            12 "Ben ramp" (person 2)
//   session_readings 100, 101 -> session 10; 102 -> session 12
//   session_stages   200 -> session 10; 201 -> session 12
void write_legacy_file(const std::string& path, const LegacyOptions& options = {});

}  // namespace ventalora::db::testing
