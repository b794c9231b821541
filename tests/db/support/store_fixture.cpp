/*
 * Prepares the store tests by opening the database once before each test body, and adds rows
 * through the store or, where plain SQL is needed, through a separate short-lived connection to
 * the same file.
 */
#include "db/support/store_fixture.h"

#include <SQLiteCpp/Statement.h>

#include "db/support/sqlite_inspect.h"

namespace ventalora::db::testing {

void StoreTest::SetUp() {
  auto opened = Store::open(path);
  // A fatal failure in SetUp makes GoogleTest skip the test body.
  ASSERT_TRUE(opened.has_value()) << opened.error();
}

Person StoreTest::add_person(const std::string& name) {
  return ok(store.create_person({.name = name, .avatar_color = "#3B82F6"}));
}

Session StoreTest::add_session(const std::string& person_id, const std::string& name) {
  return ok(store.create_session({.person_id = person_id, .name = name, .activity_type = "cycling"}));
}

void StoreTest::exec(const std::string& sql) {
  auto db = raw_connection(path);
  db.exec(sql);
}

int StoreTest::count(const std::string& table, const std::string& where) {
  auto db = raw_connection(path);
  // Both arguments are pasted into the SQL; the default condition "1" is true for each row.
  return db.execAndGet("SELECT count(*) FROM " + table + " WHERE " + where).getInt();
}

}  // namespace ventalora::db::testing
