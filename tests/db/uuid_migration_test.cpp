/*
 * Checks how opening a store turns a file with integer keys into one with UUID text keys. Tests
 * write the old file into a temporary folder, open it with the store, and then inspect the result
 * through a separate plain connection, so the store's own reading code plays no part in the
 * verdict. They cover a full conversion, a second open, the declared key types that trigger it,
 * and the rollback when a parent row is missing. The last two tests look at the SQL behind it: the
 * expression that makes the ids and the script it is inserted into.
 */
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/migrations.h"
#include "db/store.h"
#include "db/support/expected_schema.h"
#include "db/support/legacy_fixture.h"
#include "db/support/sqlite_inspect.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace ventalora::db {
namespace {

using testing::rows;

bool is_uuid_v4(const std::string& s) {
  // Besides the group lengths, this fixes the version digit to 4 and the variant digit to 8, 9, a
  // or b. Upper-case digits do not match.
  static const std::regex re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(s, re);
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class UuidMigrationTest : public ::testing::Test {
 protected:
  // Must stay declared before path, whose initialiser calls it; members are initialised in
  // declaration order.
  ventalora::testing::TempDir dir;
  std::string path = dir.file("ventalora.db");
};

TEST_F(UuidMigrationTest, ConvertsIntegerKeysAndRelinksChildren) {
  testing::write_legacy_file(path);
  // Attached before the store is opened, since the messages checked below are logged during that
  // call.
  ventalora::testing::LogCapture log{log::kStore};

  auto opened = Store::open(path);
  ASSERT_TRUE(opened.has_value()) << opened.error();

  EXPECT_TRUE(contains(log.leveled(), "info: [db] migrating integer primary keys to UUIDs"));
  EXPECT_TRUE(contains(log.leveled(), "info: [db] UUID migration complete"));

  auto db = testing::raw_connection(path);
  // The converted file must end up with the same columns as the expected schema, including type,
  // default and key flags, not just with changed ids.
  for (const auto& [table, columns] : testing::expected_schema())
    EXPECT_EQ(testing::table_info(db, table), columns) << table;
  // The old file has two named indexes and six tables, so this also checks what the migrations
  // add. SQLite's automatic indexes for text keys and its sequence table are not counted.
  EXPECT_EQ(testing::schema_names(db, "index").size(), 4u);
  EXPECT_EQ(testing::schema_names(db, "table").size(), 8u);

  // One set for the three tables, so an id shared between, say, a person and a session would be
  // noticed as well.
  std::set<std::string> ids;
  for (const char* table : {"persons", "devices", "sessions"}) {
    for (const auto& id : rows(db, std::string("SELECT id FROM ") + table)) {
      EXPECT_TRUE(is_uuid_v4(id)) << table << ": " << id;
      ids.insert(id);
    }
  }
  // Two persons, one device and three sessions make six.
  EXPECT_EQ(ids.size(), 6u);  // every row its own id

  // Rows kept, with their values (units filled by the column added with a default).
  EXPECT_EQ(rows(db, "SELECT name, height_cm, birth_year, is_active, created_at, units "
                     "FROM persons ORDER BY name"),
            (std::vector<std::string>{"Ada|170.5|1990|1|2023-01-02 03:04:05|metric",
                                      "Ben|NULL|NULL|0|2023-02-02 03:04:05|metric"}));
  // Sessions point to their person and device by the new ids.
  EXPECT_EQ(rows(db, "SELECT s.name, p.name, d.name, s.activity_type, s.total_breaths, s.has_hr "
                     "FROM sessions s JOIN persons p ON p.id = s.person_id "
                     "LEFT JOIN devices d ON d.id = s.device_id ORDER BY s.name"),
            (std::vector<std::string>{"Ada ramp|Ada|Calibre-7|cycling|2|1",
                                      "Ada rest|Ada|NULL|rest|0|0",
                                      "Ben ramp|Ben|NULL|running|1|0"}));
  // Readings and stages keep their own ids and follow their session.
  EXPECT_EQ(rows(db, "SELECT r.id, s.name, r.second, r.vo2_ml_min, r.heart_rate_bpm "
                     "FROM session_readings r JOIN sessions s ON s.id = r.session_id ORDER BY r.id"),
            (std::vector<std::string>{"100|Ada ramp|1|1500.5|120", "101|Ada ramp|2|1600.0|121",
                                      "102|Ben ramp|1|900.0|NULL"}));
  EXPECT_EQ(rows(db, "SELECT t.id, s.name, t.name FROM session_stages t "
                     "JOIN sessions s ON s.id = t.session_id ORDER BY t.id"),
            (std::vector<std::string>{"200|Ada ramp|Warm-up", "201|Ben ramp|Steady"}));
  EXPECT_EQ(rows(db, "SELECT key, value FROM app_state"),
            std::vector<std::string>{"vo2master.venturi|medium"});
  EXPECT_TRUE(rows(db, "PRAGMA foreign_key_check").empty());
  // The AUTOINCREMENT counters carry on after the copied row ids.
  db.exec("INSERT INTO session_readings (session_id, second) SELECT id, 9 FROM sessions LIMIT 1");
  // 102 is the highest reading id in the old file.
  EXPECT_GT(db.getLastInsertRowid(), 102);
}

TEST_F(UuidMigrationTest, SecondOpenDoesNotConvertAgain) {
  testing::write_legacy_file(path);
  ASSERT_TRUE(Store::open(path).has_value());
  // Taken after the first conversion. New ids are random, so a second conversion would change the
  // dump even if the schema stayed the same.
  auto before = testing::dump(path);

  ventalora::testing::LogCapture log{log::kStore};
  auto again = Store::open(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  // Not only the conversion messages must be missing: the second open may log nothing at all here.
  EXPECT_TRUE(log.leveled().empty());
  EXPECT_EQ(testing::dump(path), before);
}

// One declared type for persons.id, and whether opening the store should replace the key with a
// UUID.
struct KeyTypeCase {
  std::string declared;
  bool converts;
};

class KeyTypeTest : public UuidMigrationTest, public ::testing::WithParamInterface<KeyTypeCase> {};

// The decision rests on the declared type name, not on the stored values: the same id 1 becomes a
// UUID under "integer" but stays "1" under "INT", although SQLite treats INT columns as integers
// too. "INTEGER2" would wrongly convert if only the start of the name were compared.
TEST_P(KeyTypeTest, OnlyTheIntegerTypeNameInAnyCaseConverts) {
  testing::write_legacy_file(path, {.person_id_type = GetParam().declared});
  auto opened = Store::open(path);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  auto db = testing::raw_connection(path);
  auto info = testing::table_info(db, "persons");
  ASSERT_FALSE(info.empty());
  // The name survives the conversion, so it finds the row in both outcomes, while the id may have
  // changed.
  auto ada = rows(db, "SELECT id FROM persons WHERE name = 'Ada'");
  ASSERT_EQ(ada.size(), 1u);
  if (GetParam().converts) {
    EXPECT_EQ(info[0].type, "TEXT");
    EXPECT_TRUE(is_uuid_v4(ada[0])) << ada[0];
  } else {
    EXPECT_EQ(info[0].type, GetParam().declared);
    EXPECT_EQ(ada[0], "1");
  }
}

INSTANTIATE_TEST_SUITE_P(DeclaredTypes, KeyTypeTest,
                         ::testing::Values(KeyTypeCase{"INTEGER", true},
                                           KeyTypeCase{"integer", true},
                                           KeyTypeCase{"Integer", true},
                                           KeyTypeCase{"INT", false},
                                           KeyTypeCase{"BIGINT", false},
                                           KeyTypeCase{"INTEGER2", false}));

// Case is ignored but nothing is trimmed: a trailing space makes the name a different type, and an
// empty type does not count as integer.
TEST(IntegerKeyType, ComparesAsciiLettersOnly) {
  EXPECT_TRUE(is_integer_key_type("InTeGeR"));
  EXPECT_FALSE(is_integer_key_type("INTEGER "));
  EXPECT_FALSE(is_integer_key_type(""));
  EXPECT_FALSE(is_integer_key_type("TEXT"));
}

// Which orphan row to plant, and the exact SQLite error that opening the store must then return.
struct OrphanCase {
  testing::LegacyOptions options;
  std::string error;
};

class OrphanTest : public UuidMigrationTest, public ::testing::WithParamInterface<OrphanCase> {};

// A row whose parent is gone gets no new parent id, so copying it violates NOT NULL in the
// replacement table. That error must undo the whole conversion and reach the caller unchanged,
// with the log line adding only its prefix.
TEST_P(OrphanTest, ConversionRollsBackAndOpenFails) {
  testing::write_legacy_file(path, GetParam().options);
  ventalora::testing::LogCapture log{log::kStore};

  auto first = Store::open(path);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), GetParam().error);
  EXPECT_TRUE(contains(log.leveled(),
                       "error: [db] UUID migration failed, schema left unchanged: " +
                           GetParam().error));
  // A failed run must not also report success.
  EXPECT_FALSE(contains(log.leveled(), "info: [db] UUID migration complete"));

  auto db = testing::raw_connection(path);
  // Nothing of the conversion stayed: old keys, no helper columns, no new tables.
  auto persons = testing::table_info(db, "persons");
  ASSERT_FALSE(persons.empty());
  EXPECT_EQ(persons[0].type, "INTEGER");
  // A leftover uid column or a table ending in _new would show that part of the script had been
  // committed.
  for (const char* table : {"persons", "devices", "sessions"})
    for (const auto& c : testing::table_info(db, table)) EXPECT_NE(c.name, "uid") << table;
  for (const auto& t : testing::schema_names(db, "table")) EXPECT_FALSE(t.ends_with("_new")) << t;
  EXPECT_EQ(rows(db, "SELECT id, name FROM persons ORDER BY id"),
            (std::vector<std::string>{"1|Ada", "2|Ben"}));
  // Three regular readings, plus the planted one when that option is set. The orphan itself must
  // be kept too, not dropped to make the conversion pass.
  EXPECT_EQ(rows(db, "SELECT count(*) FROM session_readings"),
            std::vector<std::string>{GetParam().options.orphan_reading ? "4" : "3"});

  // Tried again at the next start, with the same outcome and the same file.
  auto before = testing::dump(path);
  // The file still has integer keys, so this open attempts the conversion again. Equal dumps show
  // that repeated failures do not pile up changes.
  auto second = Store::open(path);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), GetParam().error);
  EXPECT_EQ(testing::dump(path), before);
}

// Each case sets a single option, so the error names the one table whose copy fails: sessions_new
// for person 99, session_readings_new for session 98.
INSTANTIATE_TEST_SUITE_P(
    Orphans, OrphanTest,
    ::testing::Values(OrphanCase{{.orphan_session = true},
                                 "NOT NULL constraint failed: sessions_new.person_id"},
                      OrphanCase{{.orphan_reading = true},
                                 "NOT NULL constraint failed: session_readings_new.session_id"}));

TEST(UuidExpression, GivesDistinctVersion4Texts) {
  ventalora::testing::TempDir dir;
  auto db = testing::raw_connection(dir.file("x.db"));
  // The recursive query counts from 1 to 500 and evaluates the expression once for each number. If
  // SQLite computed it a single time for the whole statement, the rows would repeat and the set
  // below would shrink.
  std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                    "SELECT " + std::string(UUID_EXPRESSION) + " FROM n";
  auto values = rows(db, sql);
  ASSERT_EQ(values.size(), 500u);
  std::set<std::string> distinct(values.begin(), values.end());
  EXPECT_EQ(distinct.size(), 500u);
  std::set<char> variants;
  for (const auto& v : values) {
    EXPECT_TRUE(is_uuid_v4(v)) << v;
    // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three hyphens come
    // before it.
    variants.insert(v[19]);
  }
  // All four variant digits must turn up. With 500 evenly spread values, missing one is
  // practically impossible, whereas a fixed digit fails at once.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(UuidScript, SubstitutesTheExpressionAtThreePlaces) {
  auto sql = uuid_migration_sql();
  // The script carries its own transaction, which the rollback on failure depends on.
  EXPECT_TRUE(sql.starts_with("BEGIN;"));
  EXPECT_TRUE(sql.ends_with("COMMIT;"));
  // A placeholder left in the text would mean that not each occurrence was replaced.
  EXPECT_EQ(sql.find("{uuid}"), std::string::npos);
  std::size_t count = 0;
  for (auto pos = sql.find(UUID_EXPRESSION); pos != std::string::npos;
       pos = sql.find(UUID_EXPRESSION, pos + 1))
    ++count;
  // Persons, devices and sessions are the three tables whose rows receive new ids.
  EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace ventalora::db
