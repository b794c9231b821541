/*
 * Exercises creating, listing, updating, activating and deleting persons on the database that the
 * StoreTest fixture provides. Most tests act through the store, then compare what it returns with
 * what the tables hold, using count to look at rows and exec to plant values by plain SQL. Calls
 * that must succeed are unwrapped by ok, while calls that must fail keep their result so that the
 * exact error text can be compared. A parameterised suite plants one bad column value per case,
 * and the last test checks the JSON form of a Person without any database.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

using PersonStoreTest = testing::StoreTest;

// Keeps the order and any duplicates of the list, so comparing the result checks the sorting as
// well as the content.
std::vector<std::string> names(const std::vector<Person>& persons) {
  std::vector<std::string> out;
  for (const auto& p : persons) out.push_back(p.name);
  return out;
}

TEST_F(PersonStoreTest, EmptyDatabaseHasNoPersons) {
  EXPECT_TRUE(ok(store.list_persons()).empty());
  EXPECT_EQ(json::to_text(ok(store.list_persons())), "[]");
  // Nobody being active is a success with an empty optional, not an error.
  EXPECT_FALSE(ok(store.get_active_person()).has_value());
}

TEST_F(PersonStoreTest, CreateStoresEveryFieldAndReadsTheRowBack) {
  // Only notes is left out, so one create covers both given values and an absent one.
  auto p = ok(store.create_person({.name = "Ada",
                                   .avatar_color = "#10B981",
                                   .height_cm = 170.5,
                                   .weight_kg = 61.0,
                                   .birth_year = 1990,
                                   .gender = "female",
                                   .hr_max = 188,
                                   .ftp_watts = 240,
                                   .units = "imperial",
                                   .primary_sport = "cycling"}));
  // The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b. regex_match must match the whole text, so extra characters around
  // the id fail too.
  EXPECT_TRUE(std::regex_match(
      p.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(p.name, "Ada");
  EXPECT_EQ(p.avatar_color, "#10B981");
  EXPECT_EQ(p.height_cm, 170.5);
  EXPECT_EQ(p.weight_kg, 61.0);
  EXPECT_EQ(p.birth_year, 1990);
  EXPECT_EQ(p.gender, "female");
  EXPECT_EQ(p.hr_max, 188);
  EXPECT_EQ(p.ftp_watts, 240);
  EXPECT_EQ(p.units, "imperial");
  EXPECT_EQ(p.primary_sport, "cycling");
  EXPECT_FALSE(p.notes.has_value());
  EXPECT_FALSE(p.is_active);
  EXPECT_EQ(p.created_at.size(), 19u);  // YYYY-MM-DD HH:MM:SS
  // Both stamps have to come from the same moment; two separate clock readings could fall on
  // either side of a second and differ.
  EXPECT_EQ(p.created_at, p.updated_at);

  auto again = ok(store.get_person(p.id));
  ASSERT_TRUE(again.has_value());
  // The JSON text covers all exported fields in one comparison, so the row read later must agree
  // with what create returned.
  EXPECT_EQ(json::to_text(*again), json::to_text(p));
}

TEST_F(PersonStoreTest, AbsentOptionalsStoreNullEvenForUnits) {
  auto p = add_person("Ben");
  // The id and the two stamps differ from run to run, so they are spliced in from the returned
  // person; the rest is fixed text, including the key order. The absent fields must appear as null
  // rather than be left out.
  EXPECT_EQ(json::to_text(p),
            "{\"id\":\"" + p.id +
                "\",\"name\":\"Ben\",\"avatarColor\":\"#3B82F6\",\"heightCm\":null,"
                "\"weightKg\":null,\"birthYear\":null,\"gender\":null,\"hrMax\":null,"
                "\"ftpWatts\":null,\"notes\":null,\"units\":null,\"primarySport\":null,"
                "\"isActive\":false,\"createdAt\":\"" +
                p.created_at + "\",\"updatedAt\":\"" + p.updated_at + "\"}");
  // The null in the JSON could also come from the reading side; this proves that the column itself
  // is NULL and that no default unit was stored.
  EXPECT_EQ(count("persons", "units IS NULL"), 1);
}

TEST_F(PersonStoreTest, ListIsInByteOrderOfNames) {
  add_person("anna");
  add_person("Zoe");
  add_person("Émile");
  add_person("Bob");
  // Compared byte by byte, B (0x42) and Z (0x5A) come before a (0x61), and É starts with 0xC3 in
  // UTF-8, after all ASCII letters. A sort that ignores case would put anna first, and the
  // insertion order differs from both.
  EXPECT_EQ(names(ok(store.list_persons())),
            (std::vector<std::string>{"Bob", "Zoe", "anna", "Émile"}));
}

TEST_F(PersonStoreTest, OnlyOnePersonIsActiveAtATime) {
  auto a = add_person("Ada");
  auto b = add_person("Ben");
  ok(store.set_active_person(a.id));
  ok(store.set_active_person(b.id));
  auto active = ok(store.get_active_person());
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->id, b.id);
  EXPECT_TRUE(active->is_active);
  // Counts the flags in the table, because a flag left on Ada would not show in a call that
  // returns a single person.
  EXPECT_EQ(count("persons", "is_active = 1"), 1);
  EXPECT_FALSE(ok(store.get_person(a.id))->is_active);

  // An unknown id succeeds and leaves nobody active.
  ok(store.set_active_person("no-such-id"));
  // Ben was active until now, so the old flag is cleared even when no row matches the new id.
  EXPECT_FALSE(ok(store.get_active_person()).has_value());
}

TEST_F(PersonStoreTest, ActiveFlagAcceptsAnyNonZeroInteger) {
  auto a = add_person("Ada");
  // The flag is tested for being non-zero, not for being equal to 1, so 7 reads as true.
  exec("UPDATE persons SET is_active = 7");
  EXPECT_TRUE(ok(store.get_person(a.id))->is_active);
}

TEST_F(PersonStoreTest, UpdateOverwritesEveryColumnAndTouchesUpdatedAt) {
  // Height and units are given here so that the update below, which omits them, has something to
  // overwrite.
  auto a = ok(store.create_person(
      {.name = "Ada", .avatar_color = "#3B82F6", .height_cm = 170.0, .units = "metric"}));
  ok(store.set_active_person(a.id));
  // Stamps are whole seconds, so an update in the same second as the create would leave equal
  // text. Moving both back to 2020 makes a changed updated_at and an unchanged created_at visible.
  exec("UPDATE persons SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");

  ok(store.update_person(a.id, {.name = "Ada L.",
                                .avatar_color = "#EF4444",
                                .weight_kg = 60.5,
                                .notes = "left-handed",
                                .primary_sport = "running"}));
  auto p = *ok(store.get_person(a.id));
  EXPECT_EQ(p.name, "Ada L.");
  EXPECT_EQ(p.avatar_color, "#EF4444");
  EXPECT_FALSE(p.height_cm.has_value());  // absent overwrites with NULL
  EXPECT_EQ(p.weight_kg, 60.5);
  EXPECT_EQ(p.notes, "left-handed");
  EXPECT_FALSE(p.units.has_value());
  EXPECT_EQ(p.primary_sport, "running");
  // The update carries no active flag and must leave the one set before it alone.
  EXPECT_TRUE(p.is_active);
  EXPECT_EQ(p.created_at, "2020-01-01 00:00:00");
  EXPECT_NE(p.updated_at, "2020-01-01 00:00:00");
}

TEST_F(PersonStoreTest, UnknownIdsAreNoErrors) {
  auto a = add_person("Ada");
  EXPECT_FALSE(ok(store.get_person("missing")).has_value());
  // An update of an unknown id changes no row and must not insert one; the list below still holds
  // Ada alone.
  ok(store.update_person("missing", {.name = "X", .avatar_color = "#000000"}));
  ok(store.delete_person("missing"));
  EXPECT_EQ(names(ok(store.list_persons())), std::vector<std::string>{"Ada"});
  EXPECT_EQ(ok(store.get_person(a.id))->name, "Ada");
}

TEST_F(PersonStoreTest, DeleteRemovesThePersonWithEverythingRecorded) {
  auto a = add_person("Ada");
  auto b = add_person("Ben");
  // Each person gets two sessions, each with one reading, one event and two raw samples. That
  // makes 4 sessions, 4 readings, 4 events and 8 samples, of which exactly half must remain after
  // one person is deleted.
  for (const auto& person : {a, b}) {
    for (int i = 0; i < 2; ++i) {
      auto s = add_session(person.id);
      ok(store.insert_reading({.session_id = s.id, .second = 1}));
      ok(store.insert_analyser_event(s.id, {.analyzer = "vo2master", .kind = "snapshot",
                                            .message = "ok"}));
      ok(store.insert_raw_samples(s.id, {RawSample{.t_ms = 1}, RawSample{.t_ms = 2}}));
    }
  }
  ok(store.delete_person(a.id));

  EXPECT_EQ(names(ok(store.list_persons())), std::vector<std::string>{"Ben"});
  EXPECT_EQ(count("sessions"), 2);
  // A total of two would also fit one session left from each person; the filter shows that both
  // are Ben's.
  EXPECT_EQ(count("sessions", "person_id = '" + b.id + "'"), 2);
  EXPECT_EQ(count("session_readings"), 2);
  EXPECT_EQ(count("session_analyzer_events"), 2);
  EXPECT_EQ(count("session_raw_samples"), 4);
}

TEST_F(PersonStoreTest, FailedDeleteLeavesEverythingInPlace) {
  auto a = add_person("Ada");
  auto s = add_session(a.id);
  ok(store.insert_reading({.session_id = s.id, .second = 1}));
  ok(store.insert_raw_samples(s.id, {RawSample{.t_ms = 1}}));
  // A stage row (older files have them; nothing deletes them) keeps the session
  // referenced, so deleting the session fails after its children are gone.
  exec("INSERT INTO session_stages (session_id, stage_number, started_at_second) VALUES ('" + s.id +
       "', 1, 0)");

  auto r = store.delete_person(a.id);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  // Everything the delete had already removed must be back, which holds only if all its steps
  // share one transaction.
  EXPECT_EQ(count("persons"), 1);
  EXPECT_EQ(count("sessions"), 1);
  EXPECT_EQ(count("session_readings"), 1);
  EXPECT_EQ(count("session_raw_samples"), 1);
}

// One case: the assignment is put into an UPDATE as it stands, and the error is the full text
// expected from the list. GoogleTest finds PrintTo through the type and names the case by its
// assignment.
struct BadPersonRow {
  std::string assignment;
  std::string error;
  friend void PrintTo(const BadPersonRow& r, std::ostream* os) { *os << r.assignment; }
};

class PersonColumnTest : public PersonStoreTest,
                         public ::testing::WithParamInterface<BadPersonRow> {};

TEST_P(PersonColumnTest, WrongStorageClassFailsTheWholeList) {
  add_person("Ada");
  add_person("Ben");
  // Only Ben's row is damaged. Ada's stays readable, yet the list must fail as a whole instead of
  // skipping Ben or returning a shorter list.
  exec("UPDATE persons SET " + GetParam().assignment + " WHERE name = 'Ben'");
  auto list = store.list_persons();
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(), GetParam().error);
}

// The index counts the columns read from zero, id being 0 and is_active 12, so adding or moving a
// column changes these texts. 4294967296 is 2 to the power of 32, too large for a 32-bit integer
// although SQLite stores it. In x'C328' the byte C3 opens a two-byte UTF-8 character that 28
// cannot complete; the CAST makes it TEXT, so the encoding check fails and not the type check.
INSTANTIATE_TEST_SUITE_P(
    Rows, PersonColumnTest,
    ::testing::Values(
        BadPersonRow{"birth_year = 4294967296", "Integer 4294967296 out of range at index 5"},
        BadPersonRow{"hr_max = 180.5", "Invalid column type Real at index: 7, name: hr_max"},
        BadPersonRow{"gender = x'41'", "Invalid column type Blob at index: 6, name: gender"},
        BadPersonRow{"height_cm = 'tall'",
                     "Invalid column type Text at index: 3, name: height_cm"},
        BadPersonRow{"is_active = 1.5", "Invalid column type Real at index: 12, name: is_active"},
        BadPersonRow{"avatar_color = x'00'",
                     "Invalid column type Blob at index: 2, name: avatar_color"},
        BadPersonRow{"notes = CAST(x'C328' AS TEXT)",
                     "Invalid UTF-8 text at index: 9, name: notes"}));

TEST_F(PersonStoreTest, IntegerInAFloatColumnReadsAsFloat) {
  auto a = add_person("Ada");
  exec("UPDATE persons SET height_cm = 180");
  auto p = *ok(store.get_person(a.id));
  EXPECT_EQ(p.height_cm, 180.0);
  // The writer keeps the .0 of a whole number, so a float field does not turn into an integer in
  // the JSON.
  EXPECT_NE(json::to_text(p).find("\"heightCm\":180.0,"), std::string::npos);
}

TEST_F(PersonStoreTest, ActivePersonIsNotReadFromTheFlagColumn) {
  add_person("Ada");
  // The flag is set by SQL alone, without set_active_person, and that is enough for
  // get_active_person to find Ada.
  exec("UPDATE persons SET is_active = 1");
  auto active = ok(store.get_active_person());
  ASSERT_TRUE(active.has_value());
  EXPECT_TRUE(active->is_active);
}

TEST(PersonJson, ExportFormKeepsKeysInByteOrder) {
  // Fields not given show their defaults in the text: the stamps are empty strings, while the
  // optional fields are null.
  Person p{.id = "i", .name = "N", .avatar_color = "#3B82F6", .height_cm = 70.0, .birth_year = 1990};
  EXPECT_EQ(json::to_text(p, json::Style::compact, json::KeyOrder::sorted),
            "{\"avatarColor\":\"#3B82F6\",\"birthYear\":1990,\"createdAt\":\"\",\"ftpWatts\":null,"
            "\"gender\":null,\"heightCm\":70.0,\"hrMax\":null,\"id\":\"i\",\"isActive\":false,"
            "\"name\":\"N\",\"notes\":null,\"primarySport\":null,\"units\":null,"
            "\"updatedAt\":\"\",\"weightKg\":null}");
}

}  // namespace
}  // namespace ventalora::db
