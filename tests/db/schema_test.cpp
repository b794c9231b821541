/*
 * Tests what Store::open leaves in a database file and how it reports failure. Each schema check
 * opens a path in a temporary directory through Store, then reads the same file back through a
 * separate raw connection, so it sees SQLite's own catalogue and not the store's view of it.
 * Expected columns come from expected_schema(), while index names, foreign keys and statement
 * counts are written out here. A new migration has to be matched in whichever of these it touches.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/store.h"
#include "db/support/expected_schema.h"
#include "db/support/sqlite_inspect.h"
#include "support/temp_dir.h"

namespace ventalora::db {
namespace {

// Foreign keys as (table, from, to-table, to-column), sorted.
std::vector<std::string> foreign_keys(SQLite::Database& db) {
  std::vector<std::string> out;
  for (const auto& table : testing::schema_names(db, "table")) {
    SQLite::Statement q(db, "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?1)");
    q.bind(1, table);
    while (q.executeStep())
      out.push_back(table + "." + q.getColumn(0).getString() + "->" + q.getColumn(1).getString() +
                    "." + q.getColumn(2).getString());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SchemaTest : public ::testing::Test {
 protected:
  // Declared before path, whose initializer calls dir.file(): members are initialized in
  // declaration order.
  ventalora::testing::TempDir dir;
  std::string path = dir.file("ventalora.db");
};

TEST_F(SchemaTest, EmptyFileGetsExactlyTheSchema) {
  ASSERT_TRUE(Store::open(path).has_value());

  // The store opened above was a temporary and is already gone, so this reads what it left in the
  // file.
  auto db = testing::raw_connection(path);
  auto expected = testing::expected_schema();
  std::vector<std::string> expected_tables;
  // The map iterates in name order, so the comparison holds only if schema_names returns sorted
  // names.
  for (const auto& [name, _] : expected) expected_tables.push_back(name);
  EXPECT_EQ(testing::schema_names(db, "table"), expected_tables);
  for (const auto& [table, columns] : expected) {
    EXPECT_EQ(testing::table_info(db, table), columns) << table;
  }

  EXPECT_EQ(testing::schema_names(db, "index"),
            (std::vector<std::string>{"idx_session_analyzer_events_session",
                                      "idx_session_raw_samples_session",
                                      "idx_session_readings_session_second",
                                      "idx_sessions_person_id"}));
  EXPECT_EQ(testing::rows(db, "SELECT tbl_name FROM sqlite_master WHERE name = "
                              "'idx_session_readings_session_second'"),
            std::vector<std::string>{"session_readings"});
  // Column order inside the index matters: session_id leads, so one session's samples can be found
  // and read in t_ms order.
  EXPECT_EQ(testing::rows(db, "SELECT name FROM pragma_index_info("
                              "'idx_session_raw_samples_session') ORDER BY seqno"),
            (std::vector<std::string>{"session_id", "t_ms"}));

  EXPECT_EQ(foreign_keys(db), (std::vector<std::string>{
                                  "session_analyzer_events.session_id->sessions.id",
                                  "session_raw_samples.session_id->sessions.id",
                                  "session_readings.session_id->sessions.id",
                                  "session_stages.session_id->sessions.id",
                                  "sessions.device_id->devices.id",
                                  "sessions.person_id->persons.id",
                              }));

  // WAL mode is recorded in the file itself, so a different connection sees it.
  EXPECT_EQ(testing::rows(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(SchemaTest, SecondOpenChangesNothing) {
  ASSERT_TRUE(Store::open(path).has_value());
  {
    auto db = testing::raw_connection(path);
    // Written between the two opens, so the second one meets a file already in use.
    db.exec("INSERT INTO app_state (key, value) VALUES ('k', 'v')");
  }
  auto before = testing::dump(path);
  auto again = Store::open(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(testing::dump(path), before);
}

TEST_F(SchemaTest, MigrationListHasTheStatedShape) {
  int creates = 0, indexes = 0, alters = 0;
  for (auto s : MIGRATIONS) {
    if (s.starts_with("CREATE TABLE IF NOT EXISTS ")) ++creates;
    else if (s.starts_with("CREATE INDEX IF NOT EXISTS ")) ++indexes;
    else if (s.starts_with("ALTER TABLE ") && s.find(" ADD COLUMN ") != s.npos) ++alters;
  }
  EXPECT_EQ(creates, 8);
  EXPECT_EQ(indexes, 4);
  // The 29 equals the columns that close three expected tables: 2 in persons from primary_sport,
  // 11 in session_readings from rer_raw and 16 in sessions from description.
  EXPECT_EQ(alters, 29);
}

TEST(MigrationErrors, OnlyAlreadyAppliedChangesAreIgnored) {
  // SQLite has no IF NOT EXISTS for ADD COLUMN, so repeating one on a current file produces this
  // message.
  EXPECT_TRUE(is_ignorable_migration_error("duplicate column name: description"));
  EXPECT_TRUE(is_ignorable_migration_error("table persons already exists"));
  // The match is case-sensitive.
  EXPECT_FALSE(is_ignorable_migration_error("Duplicate Column name: description"));
  EXPECT_FALSE(is_ignorable_migration_error("attempt to write a readonly database"));
  EXPECT_FALSE(is_ignorable_migration_error("database is locked"));
}

TEST(OpenFailure, UnopenablePathGivesSqliteMessage) {
  ventalora::testing::TempDir dir;
  // SQLite creates a missing file but not a missing folder.
  auto result = Store::open(dir.file("missing-folder/ventalora.db"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unable to open database file");
}

TEST(OpenFailure, MigrationFailingForAnotherReasonStopsOpen) {
  ventalora::testing::TempDir dir;
  auto path = dir.file("ventalora.db");
  {
    // A view where the sessions table belongs: the CREATE ... IF NOT EXISTS
    // passes over it, but indexing it fails with a message that is not ignored.
    auto db = testing::raw_connection(path);
    db.exec("CREATE TABLE other (x); CREATE VIEW sessions AS SELECT x FROM other;");
  }
  auto result = Store::open(path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "views may not be indexed");
  // Statements before the failing one stay applied, the ones after it never ran.
  auto db = testing::raw_connection(path);
  // Two short of the full 15 columns, and session_readings is 11 short of 39: their ALTER
  // statements come after the failing index.
  EXPECT_EQ(testing::table_info(db, "persons").size(), 13u);
  EXPECT_EQ(testing::table_info(db, "session_readings").size(), 28u);
  EXPECT_TRUE(testing::table_info(db, "session_raw_samples").empty());
}

TEST(Connection, SettingsApplyToEveryConnection) {
  ventalora::testing::TempDir dir;
  auto path = dir.file("ventalora.db");
  ASSERT_TRUE(Store::open(path).has_value());
  auto db = open_connection(path);
  ASSERT_TRUE(db.has_value()) << db.error();
  // Foreign key enforcement and the busy timeout belong to a connection, not to the file, so
  // open_connection has to set them each time.
  EXPECT_EQ(db->execAndGet("PRAGMA foreign_keys").getInt(), 1);
  EXPECT_EQ(db->execAndGet("PRAGMA busy_timeout").getInt(), 5000);
  EXPECT_EQ(db->execAndGet("PRAGMA journal_mode").getString(), "wal");
}

TEST(Connection, UriNamesAreAccepted) {
  ventalora::testing::TempDir dir;
  auto path = dir.file("uri.db");
  ASSERT_TRUE(Store::open("file:" + path + "?cache=private").has_value());
  // Opening the plain path finds the tables only if the name above was parsed as a URI and not
  // taken literally as a file name.
  auto db = testing::raw_connection(path);
  EXPECT_EQ(testing::schema_names(db, "table").size(), 8u);
}

}  // namespace
}  // namespace ventalora::db
