#pragma once
// The schema: 41 ordered statements replayed at every start (each either
// creates only what is missing or fails with an error that opening ignores),
// and the one-time conversion of integer person/device/session keys to
// version-4 UUID texts.
#include <array>
#include <string>
#include <string_view>

namespace ventalora::db {

extern const std::array<std::string_view, 41> MIGRATIONS;

// SQLite's own expression for a random version-4 UUID in lower-case text form;
// evaluated once per row.
extern const std::string_view UUID_EXPRESSION;

// The conversion script with UUID_EXPRESSION substituted at its three places;
// one batch from "BEGIN;" to "COMMIT;".
std::string uuid_migration_sql();

// True when a migration's error only says the change is already in place.
bool is_ignorable_migration_error(std::string_view message);

// True for the declared type that marks a file with integer keys: exactly
// "integer" in any letter case (INT and BIGINT do not count).
bool is_integer_key_type(std::string_view declared_type);

}  // namespace ventalora::db
