// The readings' answers written straight from the statement against the form
// the list had before (every SessionReading read, then written as a list and
// escaped as a JSON string), on rows that are awkward to write: the list, and
// the same values as columns.
#include "app/commands/session_readings.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/store_commands_fixture.h"
#include "db/store.h"
#include "json/writer.h"

namespace ventalora::test {
namespace {

using nlohmann::json;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  std::vector<std::string> updates;  // SET clauses run on the case's one stored row
  bool fails = false;
};

// The columns' answer as it must read for a list of readings (the list's JSON
// text): each key once, with the value texts of that key copied from the
// list in its order. Readings hold numbers and nulls only, so a reading's
// fields are split at its commas.
std::string columns_of(const std::string& list) {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::size_t at = 1;  // past '['
  bool first_reading = true;
  while (at < list.size() && list[at] == '{') {
    const std::size_t end = list.find('}', at);
    const std::string reading = list.substr(at + 1, end - at - 1);
    std::size_t field = 0;
    for (std::size_t from = 0; from <= reading.size(); ++field) {
      std::size_t comma = reading.find(',', from);
      if (comma == std::string::npos) comma = reading.size();
      const std::string pair = reading.substr(from, comma - from);
      const std::size_t colon = pair.find("\":");
      if (first_reading) {
        keys.push_back(pair.substr(1, colon - 1));
        values.emplace_back();
      } else {
        values[field] += ',';
      }
      values[field] += pair.substr(colon + 2);
      from = comma + 1;
    }
    first_reading = false;
    at = end + 2;  // past '}' and ',' (or ']')
  }
  std::string out = "{";
  for (std::size_t i = 0; i < keys.size(); ++i)
    out += (i ? ",\"" : "\"") + keys[i] + "\":[" + values[i] + "]";
  return out + "}";
}

class SessionReadingsTest : public StoreCommandsTest {
 protected:
  // The answer as it was built before: the readings read into records, the
  // list written by the JSON writer, the text escaped as a JSON string.
  std::expected<std::string, std::string> old_form(const std::string& session_id) {
    auto readings = db::Store{db_path}.get_readings(session_id);
    if (!readings) return std::unexpected(readings.error());
    return ventalora::json::string_literal_in_place(ventalora::json::to_text(*readings));
  }
  // Checks the fast answer against the old one: the same bytes, or the same failure.
  void expect_same(const std::string& session_id, bool fails, const std::string& what) {
    SCOPED_TRACE(what);
    const auto fast = app::session_readings_literal(db::Store{db_path}, session_id);
    const auto old = old_form(session_id);
    ASSERT_EQ(fast.has_value(), old.has_value()) << (fast ? old.error() : fast.error());
    EXPECT_EQ(!fast.has_value(), fails);
    if (!fast) {
      EXPECT_EQ(fast.error(), old.error());
      return;
    }
    // Valid JSON at both levels, the same list, and the same bytes.
    const json outer = json::parse(*fast);
    ASSERT_TRUE(outer.is_string());
    EXPECT_EQ(json::parse(outer.get<std::string>()), json::parse(json::parse(*old).get<std::string>()));
    EXPECT_EQ(*fast, *old);
    // The columns: valid JSON, the list's values column by column, byte for byte.
    const auto columns = app::session_readings_columns(db::Store{db_path}, session_id);
    ASSERT_TRUE(columns.has_value()) << columns.error();
    EXPECT_TRUE(json::accept(*columns));
    EXPECT_EQ(*columns, columns_of(json::parse(*old).get<std::string>()));
  }
  // The columns fail as the list does.
  void expect_columns_fail(const std::string& session_id) {
    const auto columns = app::session_readings_columns(db::Store{db_path}, session_id);
    const auto old = old_form(session_id);
    ASSERT_FALSE(columns.has_value());
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(columns.error(), old.error());
  }
};

TEST_F(SessionReadingsTest, WritesAwkwardRowsAsTheRecordsDid) {
  const std::vector<Case> cases = {
      {"every optional column NULL", {}},
      {"NaN and infinities (SQLite keeps NaN as NULL, infinities as REAL)",
       {"vo2_ml_min = 9e999", "vco2_ml_min = -9e999", "rer = NULL"}},
      {"large, tiny and signed values",
       {"vo2_ml_min = 1.7976931348623157e308", "vco2_ml_min = 4.9e-324", "rer = -0.0", "fat_pct = 1e21",
        "cho_pct = 1e-7", "respiratory_rate = 123456789012.25", "ve_stpd = 0.1", "device_rer = 2447.443798315967"}},
      {"whole numbers in REAL columns keep their .0", {"oxygen_pct = 21", "end_tidal_co2_pct = 5.0"}},
      {"32-bit limits", {"second = 2147483647", "heart_rate_bpm = -2147483648", "power_watts = 0", "cadence_rpm = 2147483647"}},
      {"text that reads as a number takes the column's type", {"heart_rate_bpm = '150'", "rer = '0.93'"}},
      {"text in a REAL column", {"rer = 'high'"}, true},
      {"a fraction in an INTEGER column", {"power_watts = 250.5"}, true},
      {"an integer beyond 32 bits", {"heart_rate_bpm = 4294967296"}, true},
      {"a blob", {"cadence_rpm = x'00ff'"}, true},
      {"text in the second", {"second = 'later'"}, true},
  };
  // Foreign keys are off on the plain connection of exec(): the readings need no session row, and
  // their session id can be any text.
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "séance ‘" + std::to_string(n++) + "’ 🫁 \"q\" \\";
    exec("INSERT INTO session_readings (session_id, second) VALUES ('" + id + "', 1)");
    for (const std::string& set : c.updates)
      exec("UPDATE session_readings SET " + set + " WHERE session_id = '" + id + "'");
    expect_same(id, c.fails, c.what);
    if (c.fails) expect_columns_fail(id);
  }
}

TEST_F(SessionReadingsTest, ManyReadingsInOrderOfSecondThroughTheCommand) {
  const std::string person = create("Ada");
  auto session = db::Store{db_path}.create_session({.person_id = person, .name = "Ramp", .activity_type = "cycling"});
  ASSERT_TRUE(session) << session.error();
  const db::Store store{db_path};
  // Stored out of order, enough of them that the answer's buffer grows several times.
  for (int i = 0; i < 3000; ++i) {
    const int second = (i * 7919) % 3000;
    ASSERT_TRUE(store.insert_reading({.session_id = session->id, .second = second, .vo2_ml_min = second * 1.1,
                                      .heart_rate_bpm = i % 3 ? std::optional(120 + i % 60) : std::nullopt,
                                      .end_tidal_co2_pct = i % 5 ? std::optional(std::nan("")) : std::optional(kInf)}));
  }
  expect_same(session->id, false, "3000 readings");
  const json readings = json_text("get_session_readings", json{{"sessionId", session->id}}.dump());
  ASSERT_EQ(readings.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(readings[i]["second"], i);
  EXPECT_EQ(readings[0].size(), 30u);
  EXPECT_EQ(value("get_session_readings", R"({"sessionId":"none"})"), "[]");

  // The columns through their command: a JSON value, one list per key, in order of second.
  const json columns = value("get_session_readings_columns", json{{"sessionId", session->id}}.dump());
  ASSERT_EQ(columns.size(), 30u);
  for (const auto& [key, list] : columns.items()) ASSERT_EQ(list.size(), 3000u) << key;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(columns["second"][i], i);
    ASSERT_EQ(columns["vo2MlMin"][i], readings[i]["vo2MlMin"]);
    ASSERT_EQ(columns["heartRateBpm"][i], readings[i]["heartRateBpm"]);
  }
  const json none = value("get_session_readings_columns", R"({"sessionId":"none"})");
  ASSERT_EQ(none.size(), 30u);
  EXPECT_EQ(none["second"], json::array());
  EXPECT_EQ(none["deviceRer"], json::array());
}

}  // namespace
}  // namespace ventalora::test
