/*
 * Implements the person operations of the store. Each one passes a lambda to
 * with_pooled_connection, which prepares a statement, binds its values and steps it. Reads share
 * one SELECT builder, so their columns match what map_person_row expects. Deletion alone spans
 * several tables and runs in an explicit transaction.
 */
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"
#include "db/transaction.h"
#include "db/uuid.h"

namespace ventalora::db {

namespace {

std::string select_persons(const char* tail) {
  return std::string("SELECT ") + kPersonColumns + " FROM persons " + tail;
}

// A null id means the SQL has no parameter to bind. No matching row gives nullopt, which is not an
// error; further rows are not read.
std::optional<Person> first_person(Connection& c, const std::string& sql, const std::string* id,
                                   bool assume_active = false) {
  auto q = c.statement(sql);
  if (id) bind_all(*q, *id);
  if (!q->executeStep()) return std::nullopt;
  return map_person_row(*q, assume_active);
}

}  // namespace

std::expected<std::vector<Person>, std::string> Store::list_persons() const {
  return with_pooled_connection(path, [](Connection& c) {
    // The name column has SQLite's default byte-wise collation, so "Zoe" sorts before "adam".
    auto q = c.statement(select_persons("ORDER BY name"));
    std::vector<Person> out;
    while (q->executeStep()) out.push_back(map_person_row(*q));
    return out;
  });
}

std::expected<Person, std::string> Store::create_person(const NewPerson& p) const {
  return with_pooled_connection(path, [&](Connection& c) -> Result<Person> {
    std::string id = new_uuid_v4();
    auto insert = c.statement(
        "INSERT INTO persons (id, name, avatar_color, height_cm, weight_kg, birth_year, gender, "
        "hr_max, ftp_watts, units, primary_sport) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    bind_all(*insert, id, p.name, p.avatar_color, p.height_cm, p.weight_kg, p.birth_year, p.gender,
             p.hr_max, p.ftp_watts, p.units, p.primary_sport);
    insert->exec();
    // Reads the row back because the table defaults fill in is_active, created_at and updated_at,
    // which the insert does not name.
    auto stored = first_person(c, select_persons("WHERE id = ?1"), &id);
    if (!stored) return std::unexpected(std::string(kNoRows));
    return *stored;
  });
}

std::expected<std::optional<Person>, std::string> Store::get_person(const std::string& id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    return first_person(c, select_persons("WHERE id = ?1"), &id);
  });
}

std::expected<std::optional<Person>, std::string> Store::get_active_person() const {
  return with_pooled_connection(path, [](Connection& c) {
    return first_person(c, select_persons("WHERE is_active = 1 LIMIT 1"), nullptr,
                        /*assume_active=*/true);
  });
}

std::expected<void, std::string> Store::set_active_person(const std::string& id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    // Clearing comes first; in the reverse order it would also wipe the flag just set.
    c.run("UPDATE persons SET is_active = 0");
    auto q = c.statement("UPDATE persons SET is_active = 1 WHERE id = ?1");
    bind_all(*q, id);
    q->exec();
  });
}

std::expected<void, std::string> Store::update_person(const std::string& id,
                                                      const PersonUpdate& p) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "UPDATE persons SET name = ?1, avatar_color = ?2, height_cm = ?3, "
        "weight_kg = ?4, birth_year = ?5, gender = ?6, hr_max = ?7, "
        "ftp_watts = ?8, notes = ?9, units = ?10, primary_sport = ?11, "
        "updated_at = datetime('now') WHERE id = ?12");
    // The id is bound last because it is ?12, after the eleven column values.
    bind_all(*q, p.name, p.avatar_color, p.height_cm, p.weight_kg, p.birth_year, p.gender,
             p.hr_max, p.ftp_watts, p.notes, p.units, p.primary_sport, id);
    q->exec();
  });
}

std::expected<void, std::string> Store::delete_person(const std::string& id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    c.db().exec("PRAGMA foreign_keys=ON;");
    Transaction tx(c);
    // Order matters: the first three find their rows through sessions, so sessions must still
    // exist then, and with foreign keys on a person can go only after the sessions that refer to
    // it.
    for (const char* sql : {
             "DELETE FROM session_readings WHERE session_id IN "
             "(SELECT id FROM sessions WHERE person_id = ?1)",
             "DELETE FROM session_analyzer_events WHERE session_id IN "
             "(SELECT id FROM sessions WHERE person_id = ?1)",
             "DELETE FROM session_raw_samples WHERE session_id IN "
             "(SELECT id FROM sessions WHERE person_id = ?1)",
             "DELETE FROM sessions WHERE person_id = ?1",
             "DELETE FROM persons WHERE id = ?1",
         }) {
      auto q = c.statement(sql);
      bind_all(*q, id);
      q->exec();
    }
    tx.commit();
  });
}

}  // namespace ventalora::db
