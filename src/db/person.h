#pragma once
// An athlete profile, one row of `persons`.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

struct Person {
  std::string id;
  std::string name;
  std::string avatar_color;
  std::optional<double> height_cm;
  std::optional<double> weight_kg;
  std::optional<std::int32_t> birth_year;
  std::optional<std::string> gender;
  std::optional<std::int32_t> hr_max;
  std::optional<std::int32_t> ftp_watts;
  std::optional<std::string> notes;
  std::optional<std::string> units;
  std::optional<std::string> primary_sport;
  bool is_active = false;
  std::string created_at;
  std::string updated_at;
};

// What `Store::create_person` stores; notes stay NULL, the row starts inactive.
struct NewPerson {
  std::string name;
  std::string avatar_color;
  std::optional<double> height_cm;
  std::optional<double> weight_kg;
  std::optional<std::int32_t> birth_year;
  std::optional<std::string> gender;
  std::optional<std::int32_t> hr_max;
  std::optional<std::int32_t> ftp_watts;
  std::optional<std::string> units;
  std::optional<std::string> primary_sport;
};

// Every column `Store::update_person` overwrites (absent values write NULL).
struct PersonUpdate {
  std::string name;
  std::string avatar_color;
  std::optional<double> height_cm;
  std::optional<double> weight_kg;
  std::optional<std::int32_t> birth_year;
  std::optional<std::string> gender;
  std::optional<std::int32_t> hr_max;
  std::optional<std::int32_t> ftp_watts;
  std::optional<std::string> notes;
  std::optional<std::string> units;
  std::optional<std::string> primary_sport;
};

// The 15 columns in field order, for "SELECT " + this + " FROM persons ...".
extern const char* const kPersonColumns;

// Reads a row of kPersonColumns. Throws ColumnError on a wrong storage class.
// With `assume_active` the is_active column is not read and the flag is true.
Person map_person_row(SQLite::Statement& row, bool assume_active = false);

// JSON text form: compact object, 15 camelCase keys in field order.
void write_json(json::Writer& w, const Person& p);

}  // namespace ventalora::db
