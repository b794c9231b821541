/*
 * Tests the session half of the store: creating, reading, listing, editing, finishing and deleting
 * sessions, and their JSON form. The fixture supplies the store plus helpers that add people and
 * sessions, and exec and count reach the tables by SQL where the store's own methods cannot set up
 * or show a state. Results pass through ok() where success is expected and are inspected directly
 * where an error is. Reads are strict: a value of the wrong type is an error, not a silent
 * conversion. The last test needs no database and covers the sorted export form.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

using SessionStoreTest = testing::StoreTest;

// Keeps the order of the input, so a comparison with a literal list checks sorting as well as
// content.
std::vector<std::string> names(const std::vector<Session>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(s.name);
  return out;
}

TEST_F(SessionStoreTest, FreshSessionCarriesTheTableDefaults) {
  auto p = add_person("Ada");
  auto s = add_session(p.id, "Ramp test");
  // The length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(s.id.size(), 36u);
  EXPECT_EQ(s.person_id, p.id);
  EXPECT_EQ(s.status, "active");
  EXPECT_EQ(s.total_breaths, 0);
  // Fails if even one of these five optional fields holds a value.
  EXPECT_FALSE(s.ended_at || s.duration_seconds || s.description || s.rpe_data || s.device_id);
  // Both columns default to datetime('now'), which SQLite holds constant within one statement, so
  // the two texts are equal even when the clock ticks over.
  EXPECT_EQ(s.started_at, s.created_at);
  // The length of text such as 2025-03-01 14:05:09, with no fraction or zone.
  EXPECT_EQ(s.started_at.size(), 19u);
  // Fixes the exact key order and shows that absent values are written as null, not left out. The
  // table column raw_samples_dropped has no key here.
  EXPECT_EQ(json::to_text(s),
            "{\"id\":\"" + s.id + "\",\"personId\":\"" + p.id +
                "\",\"deviceId\":null,\"name\":\"Ramp test\",\"activityType\":\"cycling\","
                "\"protocol\":null,\"protocolConfig\":null,\"description\":null,"
                "\"startedAt\":\"" + s.started_at +
                "\",\"endedAt\":null,\"durationSeconds\":null,\"totalBreaths\":0,"
                "\"status\":\"active\",\"hasPower\":false,\"hasHr\":false,\"rpeData\":null,"
                "\"createdAt\":\"" + s.created_at +
                "\",\"spiroDeviceName\":null,\"spiroDeviceType\":null,\"spiroFirmware\":null,"
                "\"spiroSerial\":null,\"spiroBatteryPct\":null,\"spiroIsDemo\":false,"
                "\"hrDeviceName\":null,\"hrIsDemo\":false,\"powerDeviceName\":null,"
                "\"powerIsDemo\":false,\"metabolicModel\":null,\"venturiSize\":null,"
                "\"maskSize\":null}");
}

TEST_F(SessionStoreTest, CreateStoresEveryGivenValue) {
  auto p = add_person("Ada");
  // Neighbouring flags get different values (has_hr true, has_power false, then true, false, true
  // for the three demo flags), so two bindings swapped between neighbours would show.
  auto s = ok(store.create_session({.person_id = p.id,
                                    .name = "Step",
                                    .activity_type = "running",
                                    .protocol = "step",
                                    .protocol_config = "{\"stages\":[]}",
                                    .has_hr = true,
                                    .has_power = false,
                                    .spiro_device_name = "VO2 Master 123",
                                    .spiro_device_type = "Vo2Master",
                                    .spiro_firmware = "1.2.3",
                                    .spiro_serial = "SN1",
                                    .spiro_battery_pct = 87,
                                    .spiro_is_demo = true,
                                    .hr_device_name = "HRM",
                                    .hr_is_demo = false,
                                    .power_device_name = "PM",
                                    .power_is_demo = true,
                                    .metabolic_model = "device-trusted",
                                    .venturi_size = "medium",
                                    .mask_size = "small"}));
  auto got = *ok(store.get_session(s.id));
  // Compares the record returned by the creation with one read back. A value lost in both would
  // still match, so selected fields are checked against their literals below.
  EXPECT_EQ(json::to_text(got), json::to_text(s));
  EXPECT_EQ(got.activity_type, "running");
  EXPECT_EQ(got.protocol, "step");
  EXPECT_EQ(got.protocol_config, "{\"stages\":[]}");
  EXPECT_TRUE(got.has_hr);
  EXPECT_FALSE(got.has_power);
  EXPECT_EQ(got.spiro_battery_pct, 87);
  EXPECT_TRUE(got.spiro_is_demo);
  EXPECT_FALSE(got.hr_is_demo);
  EXPECT_TRUE(got.power_is_demo);
  EXPECT_EQ(got.metabolic_model, "device-trusted");
  EXPECT_EQ(got.venturi_size, "medium");
  EXPECT_EQ(got.mask_size, "small");
  // Looks at the stored integers directly, without the conversion to bool that reading through the
  // store applies.
  EXPECT_EQ(count("sessions", "has_hr = 1 AND has_power = 0 AND spiro_is_demo = 1"), 1);
}

TEST_F(SessionStoreTest, UnknownPersonFailsWithTheForeignKeyError) {
  // The store's connection enforces foreign keys, so the insert is refused as a whole and leaves
  // no row behind.
  auto r = store.create_session({.person_id = "nobody", .name = "x", .activity_type = "rest"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("sessions"), 0);
}

TEST_F(SessionStoreTest, UnknownIdGivesNoSession) {
  // An unknown id is not an error: ok() accepts the outer result, and the optional inside it is
  // empty. As JSON that becomes null.
  EXPECT_FALSE(ok(store.get_session("missing")).has_value());
  EXPECT_EQ(json::to_text(ok(store.get_session("missing"))), "null");
}

TEST_F(SessionStoreTest, ListIsNewestStartedFirstAndFiltersByPerson) {
  auto a = add_person("Ada");
  auto b = add_person("Ben");
  auto s1 = add_session(a.id, "a-old");
  auto s2 = add_session(b.id, "b-mid");
  auto s3 = add_session(a.id, "a-new");
  // The default start time has a resolution of one second, so three sessions made in a row could
  // tie. Fixed times settle the order; in this format text order is also time order.
  exec("UPDATE sessions SET started_at = '2024-01-01 10:00:00' WHERE id = '" + s1.id + "'");
  exec("UPDATE sessions SET started_at = '2024-06-01 10:00:00' WHERE id = '" + s2.id + "'");
  exec("UPDATE sessions SET started_at = '2025-01-01 10:00:00' WHERE id = '" + s3.id + "'");

  // Without a person the list covers everyone.
  EXPECT_EQ(names(ok(store.list_sessions(std::nullopt))),
            (std::vector<std::string>{"a-new", "b-mid", "a-old"}));
  EXPECT_EQ(names(ok(store.list_sessions(a.id))), (std::vector<std::string>{"a-new", "a-old"}));
  auto c = add_person("Cy");
  // A person without sessions gives an empty list, not an error.
  EXPECT_TRUE(ok(store.list_sessions(c.id)).empty());
  EXPECT_EQ(json::to_text(ok(store.list_sessions(c.id))), "[]");
}

TEST_F(SessionStoreTest, FinishAndEditsChangeOnlyTheirColumns) {
  auto p = add_person("Ada");
  auto s = add_session(p.id);
  // The end time is stored as the text given, down to its nanoseconds and zone offset; nothing
  // rewrites it into the format of the default timestamps.
  ok(store.finish_session(s.id, "completed", "2025-03-01T14:25:41.512345600+00:00", 1200, 540));
  ok(store.save_rpe(s.id, "[{\"stage\":1,\"rpe\":13}]"));
  ok(store.update_session_name(s.id, "Renamed"));
  ok(store.update_session_description(s.id, ""));
  // The text is not validated as JSON on its way in, and it comes back unchanged.
  ok(store.update_session_protocol_config(s.id, "not json {"));

  auto got = *ok(store.get_session(s.id));
  EXPECT_EQ(got.status, "completed");
  EXPECT_EQ(got.ended_at, "2025-03-01T14:25:41.512345600+00:00");
  EXPECT_EQ(got.duration_seconds, 1200);
  EXPECT_EQ(got.total_breaths, 540);
  EXPECT_EQ(got.rpe_data, "[{\"stage\":1,\"rpe\":13}]");
  EXPECT_EQ(got.name, "Renamed");
  EXPECT_EQ(got.description, "");  // empty text, not absent
  EXPECT_EQ(got.protocol_config, "not json {");
  EXPECT_EQ(got.started_at, s.started_at);

  // Finishing again overwrites the earlier result. An absent end time or duration clears the
  // stored value instead of leaving it alone.
  ok(store.finish_session(s.id, "completed", std::nullopt, std::nullopt, 0));
  got = *ok(store.get_session(s.id));
  EXPECT_FALSE(got.ended_at.has_value());
  EXPECT_FALSE(got.duration_seconds.has_value());
}

TEST_F(SessionStoreTest, EditsOfUnknownIdsSucceedAndChangeNothing) {
  auto p = add_person("Ada");
  auto s = add_session(p.id);
  auto before = json::to_text(*ok(store.get_session(s.id)));
  // An UPDATE or DELETE that matches no row is a success in SQL, and the store passes that on
  // without reporting the id as missing.
  ok(store.update_session_name("missing", "x"));
  ok(store.update_session_description("missing", "x"));
  ok(store.update_session_protocol_config("missing", "x"));
  ok(store.save_rpe("missing", "x"));
  ok(store.finish_session("missing", "completed", std::nullopt, 1, 1));
  ok(store.delete_session("missing"));
  EXPECT_EQ(json::to_text(*ok(store.get_session(s.id))), before);
}

TEST_F(SessionStoreTest, DeleteRemovesTheSessionAndOnlyItsChildren) {
  auto p = add_person("Ada");
  auto gone = add_session(p.id, "gone");
  auto kept = add_session(p.id, "kept");
  // Both sessions get the same children: 2 readings, 1 event and 1 raw sample. The table totals at
  // the end must therefore equal one session's share.
  for (const auto& s : {gone, kept}) {
    ok(store.insert_reading({.session_id = s.id, .second = 1}));
    ok(store.insert_reading({.session_id = s.id, .second = 2}));
    ok(store.insert_analyser_event(s.id, {.analyzer = "vo2master", .kind = "k", .message = "m"}));
    ok(store.insert_raw_samples(s.id, {RawSample{.t_ms = 1}}));
  }
  ok(store.delete_session(gone.id));
  ok(store.delete_session(gone.id));  // twice is fine

  EXPECT_FALSE(ok(store.get_session(gone.id)).has_value());
  EXPECT_EQ(names(ok(store.list_sessions(std::nullopt))), std::vector<std::string>{"kept"});
  EXPECT_EQ(ok(store.get_readings(kept.id)).size(), 2u);
  EXPECT_EQ(ok(store.get_analyzer_events(kept.id)).size(), 1u);
  EXPECT_EQ(ok(store.get_raw_samples(kept.id)).size(), 1u);
  // Counting whole tables also catches rows left behind under the deleted id, which the reads by
  // session above would not show.
  EXPECT_EQ(count("session_readings"), 2);
  EXPECT_EQ(count("session_analyzer_events"), 1);
  EXPECT_EQ(count("session_raw_samples"), 1);
}

TEST_F(SessionStoreTest, FailedDeleteLeavesTheSessionWhole) {
  auto p = add_person("Ada");
  auto s = add_session(p.id);
  ok(store.insert_reading({.session_id = s.id, .second = 1}));
  ok(store.insert_analyser_event(s.id, {.analyzer = "vo2master", .kind = "k", .message = "m"}));
  ok(store.insert_raw_samples(s.id, {RawSample{.t_ms = 1}, RawSample{.t_ms = 2}}));
  // A stage row still points at the session: the last of the four deletions fails.
  exec("INSERT INTO session_stages (session_id, stage_number, started_at_second) VALUES ('" + s.id +
       "', 1, 0)");

  // The deletions before the failing one succeed on their own, so the rows they removed have to be
  // restored by a rollback. The counts below match what was inserted: 1 reading, 1 event and 2
  // samples.
  auto r = store.delete_session(s.id);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(ok(store.get_session(s.id)).has_value());
  EXPECT_EQ(ok(store.get_readings(s.id)).size(), 1u);
  EXPECT_EQ(ok(store.get_analyzer_events(s.id)).size(), 1u);
  EXPECT_EQ(ok(store.get_raw_samples(s.id)).size(), 2u);
}

// One case for the tests of unreadable rows: an SQL assignment that spoils a session, and the
// exact message that reading it must give. PrintTo lets GoogleTest show the assignment when a case
// fails.
struct BadSessionRow {
  std::string assignment;
  std::string error;
  friend void PrintTo(const BadSessionRow& r, std::ostream* os) { *os << r.assignment; }
};

// Joins the store fixture with a parameter, so each case runs on its own fixture object.
class SessionColumnTest : public SessionStoreTest,
                          public ::testing::WithParamInterface<BadSessionRow> {};

TEST_P(SessionColumnTest, OneBadRowFailsEveryReadThatMeetsIt) {
  auto p = add_person("Ada");
  // A readable session beside the bad one shows that a list fails as a whole and does not skip the
  // bad row.
  add_session(p.id, "good");
  auto bad = add_session(p.id, "bad");
  exec("UPDATE sessions SET " + GetParam().assignment + " WHERE id = '" + bad.id + "'");
  // With and without the person filter, since both lists contain the bad row.
  for (const auto& r : {store.list_sessions(std::nullopt), store.list_sessions(p.id)}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), GetParam().error);
  }
  auto one = store.get_session(bad.id);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error(), GetParam().error);
}

// The indexes are zero-based positions in the query, which follow the JSON key order and not the
// table order: description sits at 7, which moves duration_seconds from 9 in the table to 10. An
// INTEGER column still stores 1.5 as a real, because converting it would lose the fraction.
// 3000000000 fits SQLite's 64-bit integers but exceeds the 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionColumnTest,
    ::testing::Values(
        BadSessionRow{"total_breaths = NULL",
                      "Invalid column type Null at index: 11, name: total_breaths"},
        BadSessionRow{"has_power = 1.5", "Invalid column type Real at index: 13, name: has_power"},
        BadSessionRow{"duration_seconds = 3000000000",
                      "Integer 3000000000 out of range at index 10"},
        BadSessionRow{"spiro_is_demo = 0.5",
                      "Invalid column type Real at index: 22, name: spiro_is_demo"}));

TEST_F(SessionStoreTest, DemoFlagsReadNullAsFalseAndNonZeroAsTrue) {
  auto p = add_person("Ada");
  auto s = add_session(p.id);
  // The NOT NULL columns cannot hold NULL; rebuild one that can to check the reading rule.
  exec("PRAGMA foreign_keys=OFF; CREATE TABLE t AS SELECT * FROM sessions; DROP TABLE sessions; "
       "ALTER TABLE t RENAME TO sessions;");
  // There is no WHERE because the table holds one session. NULL reads as false for a demo flag,
  // while 5 and -1 both count as true.
  exec("UPDATE sessions SET spiro_is_demo = NULL, hr_is_demo = 5, power_is_demo = 0, "
       "has_hr = -1");
  auto got = *ok(store.get_session(s.id));
  EXPECT_FALSE(got.spiro_is_demo);
  EXPECT_TRUE(got.hr_is_demo);
  EXPECT_FALSE(got.power_is_demo);
  EXPECT_TRUE(got.has_hr);
}

TEST(SessionJson, ExportFormKeepsKeysInByteOrder) {
  // Fields not named here keep their defaults, which is why createdAt comes out as empty text and
  // the optional fields as null.
  Session s{.id = "s", .person_id = "p", .name = "n", .activity_type = "rest",
            .total_breaths = 3, .has_hr = true};
  auto text = json::to_text(s, json::Style::compact, json::KeyOrder::sorted);
  EXPECT_TRUE(text.starts_with("{\"activityType\":\"rest\",\"createdAt\":\"\",\"description\":null,"
                               "\"deviceId\":null,\"durationSeconds\":null,\"endedAt\":null,"
                               "\"hasHr\":true,\"hasPower\":false,\"hrDeviceName\":null,"
                               "\"hrIsDemo\":false,\"id\":\"s\","))
      << text;
  EXPECT_TRUE(text.ends_with("\"totalBreaths\":3,\"venturiSize\":null}")) << text;
  // Parsing proves the text is valid JSON and counts its distinct keys, covering the middle part
  // that the two checks above pass over.
  EXPECT_EQ(nlohmann::json::parse(text).size(), 30u);
}

}  // namespace
}  // namespace ventalora::db
