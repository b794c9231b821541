/*
 * Converts a persons row to a Person and a Person to JSON, with one column list fixing the
 * positions that the row reader counts on.
 */
#include "db/person.h"

#include "db/columns.h"
#include "json/writer.h"

namespace ventalora::db {

// A name's place here is its index in map_person_row, so inserting or moving one shifts the reads
// after it: units is 10 and is_active is 12, unlike their order in the table.
const char* const kPersonColumns =
    "id, name, avatar_color, height_cm, weight_kg, birth_year, gender, hr_max, ftp_watts, notes, "
    "units, primary_sport, is_active, created_at, updated_at";

Person map_person_row(SQLite::Statement& row, bool assume_active) {
  Person p;
  p.id = read_text(row, 0);
  p.name = read_text(row, 1);
  p.avatar_color = read_text(row, 2);
  p.height_cm = read_opt_f64(row, 3);
  p.weight_kg = read_opt_f64(row, 4);
  p.birth_year = read_opt_i32(row, 5);
  p.gender = read_opt_text(row, 6);
  p.hr_max = read_opt_i32(row, 7);
  p.ftp_watts = read_opt_i32(row, 8);
  p.notes = read_opt_text(row, 9);
  p.units = read_opt_text(row, 10);
  p.primary_sport = read_opt_text(row, 11);
  // get_active_person passes assume_active because its WHERE clause has already tested the flag.
  p.is_active = assume_active ? true : read_flag(row, 12);
  p.created_at = read_text(row, 13);
  p.updated_at = read_text(row, 14);
  return p;
}

// The chained order is the key order of the output.
void write_json(json::Writer& w, const Person& p) {
  w.begin_object()
      .member("id", p.id)
      .member("name", p.name)
      .member("avatarColor", p.avatar_color)
      .member("heightCm", p.height_cm)
      .member("weightKg", p.weight_kg)
      .member("birthYear", p.birth_year)
      .member("gender", p.gender)
      .member("hrMax", p.hr_max)
      .member("ftpWatts", p.ftp_watts)
      .member("notes", p.notes)
      .member("units", p.units)
      .member("primarySport", p.primary_sport)
      .member("isActive", p.is_active)
      .member("createdAt", p.created_at)
      .member("updatedAt", p.updated_at)
      .end_object();
}

}  // namespace ventalora::db
