// The stored-session commands and the exports through the dispatcher.
#include <string>

#include <gtest/gtest.h>

#include "db/store.h"
#include "app/support/store_commands_fixture.h"

namespace ventalora::test {
namespace {

using nlohmann::json;

// Starts each test with two persons and one session of Ada's that holds two readings and two raw
// samples. The rows go straight into the database file through a Store, since the tests exercise
// the commands that read, change, delete and export them.
class SessionCommandsTest : public StoreCommandsTest {
 protected:
  SessionCommandsTest() {
    ada = create("Ada");
    ben = create("Ben");
    ramp = add_session(ada, "Ramp");
    const db::Store store{db_path};
    // Second 4 is inserted before second 2 on purpose, so that the readers must sort to answer 2
    // first.
    EXPECT_TRUE(store.insert_reading({.session_id = ramp, .second = 4, .vo2_ml_min = 1500.5}));
    EXPECT_TRUE(store.insert_reading({.session_id = ramp, .second = 2}));
    // The two clocks run in opposite order: t_ms is 5 then 9, dev_t_ms is 20 then 10. The sample
    // that comes back first therefore shows which of them sorts the rows.
    EXPECT_TRUE(store.insert_raw_samples(ramp, {{.t_ms = 5, .dev_t_ms = 20, .o2_pct = 20.9},
                                                {.t_ms = 9, .dev_t_ms = 10, .o2_pct = 20.5}}));
  }

  std::string add_session(const std::string& person, const std::string& name) {
    auto s = db::Store{db_path}.create_session({.person_id = person, .name = name, .activity_type = "cycling"});
    // A failure is recorded without stopping, and the empty id returned next lets the calling test
    // go on to its own checks.
    EXPECT_TRUE(s) << s.error();
    return s ? s->id : "";
  }

  // Reads the session anew on each call, so a test sees the state after its latest command.
  json session() { return json_text("get_session", json{{"sessionId", ramp}}.dump()); }

  std::string ada, ben, ramp;
};

TEST_F(SessionCommandsTest, ListsAndReads) {
  const std::string run = add_session(ben, "Run");
  EXPECT_EQ(json_text("list_sessions").size(), 2u);
  // A personId of null means the same as leaving it out: sessions of both persons are listed.
  EXPECT_EQ(json_text("list_sessions", R"({"personId":null})").size(), 2u);
  const json adas = json_text("list_sessions", json{{"personId", ada}}.dump());
  ASSERT_EQ(adas.size(), 1u);
  EXPECT_EQ(adas[0]["id"], ramp);
  EXPECT_EQ(value("list_sessions", R"({"personId":"nobody"})"), "[]");

  EXPECT_EQ(session()["name"], "Ramp");
  // Pins the number of fields in the record; adding or dropping one in the reply has to be matched
  // here.
  EXPECT_EQ(session().size(), 30u);
  const json readings = json_text("get_session_readings", json{{"sessionId", ramp}}.dump());
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0]["second"], 2);
  EXPECT_EQ(readings[1]["vo2MlMin"], 1500.5);
  const json samples = json_text("get_session_raw_samples", json{{"sessionId", ramp}}.dump());
  ASSERT_EQ(samples.size(), 2u);
  // Device time 10 comes first although its t_ms of 9 is the later one, so dev_t_ms decides the
  // order.
  EXPECT_EQ(samples[0]["devTMs"], 10);

  // An unknown session is not an error for the readers: the single record answers the text "null",
  // the two lists an empty array.
  EXPECT_EQ(value("get_session", R"({"sessionId":"unknown"})"), "null");
  EXPECT_EQ(value("get_session_readings", R"({"sessionId":"unknown"})"), "[]");
  EXPECT_EQ(value("get_session_raw_samples", R"({"sessionId":"unknown"})"), "[]");
  (void)run;
}

TEST_F(SessionCommandsTest, TextsAreStoredAsGiven) {
  auto args = [&](const char* key, const std::string& text) {
    return json{{"sessionId", ramp}, {key, text}}.dump();
  };
  EXPECT_EQ(value("update_session_name", args("name", "Ramp, \"hard\"\nday")), nullptr);
  EXPECT_EQ(value("update_session_description", args("description", "")), nullptr);
  // Neither this text nor the rpeData below is valid JSON; both must be stored unparsed and come
  // back unchanged.
  EXPECT_EQ(value("update_session_protocol_config", args("protocolConfig", "{not json")), nullptr);
  EXPECT_EQ(value("save_session_rpe", args("rpeData", "[7, 8")), nullptr);
  const json s = session();
  EXPECT_EQ(s["name"], "Ramp, \"hard\"\nday");
  EXPECT_EQ(s["description"], "");  // empty, not null
  EXPECT_EQ(s["protocolConfig"], "{not json");
  EXPECT_EQ(s["rpeData"], "[7, 8");

  // An empty description is stored, but a missing one is refused and not taken as empty.
  EXPECT_EQ(error("update_session_description", json{{"sessionId", ramp}}.dump()),
            "invalid args `description` for command `update_session_description`: command "
            "update_session_description missing required key description");
}

TEST_F(SessionCommandsTest, UnknownIdsChangeNothingAndDeleteRemovesChildren) {
  for (const char* name : {"update_session_name", "update_session_description",
                           "update_session_protocol_config", "save_session_rpe"}) {
    // One object carries the keys of all four commands; each takes its own and passes over the
    // rest.
    const Answer a = call(name, R"({"sessionId":"unknown","name":"x","description":"x",)"
                                R"("protocolConfig":"x","rpeData":"x"})");
    EXPECT_TRUE(a.ok) << name << ": " << a.text;
  }
  EXPECT_EQ(value("delete_session", R"({"sessionId":"unknown"})"), nullptr);
  // Ramp must have kept its name, so the updates with an unknown id touched no other row.
  EXPECT_EQ(session()["name"], "Ramp");

  EXPECT_EQ(value("delete_session", json{{"sessionId", ramp}}.dump()), nullptr);
  EXPECT_EQ(value("get_session", json{{"sessionId", ramp}}.dump()), "null");
  // The readings and samples must go with their session; both lists then answer as for an id that
  // never existed.
  EXPECT_EQ(value("get_session_readings", json{{"sessionId", ramp}}.dump()), "[]");
  EXPECT_EQ(value("get_session_raw_samples", json{{"sessionId", ramp}}.dump()), "[]");
}

TEST_F(SessionCommandsTest, ExportsReturnTheDocumentsAsTexts) {
  const json csv = value("export_session_csv", json{{"sessionId", ramp}}.dump());
  ASSERT_TRUE(csv.is_string());
  const std::string text = csv.get<std::string>();
  // rfind limited to position 0 tests the beginning only. The export time that follows changes
  // with each run and is not compared.
  EXPECT_EQ(text.rfind("# Ventalora Export v0.1.1-alpha.19\n# Exported At: ", 0), 0u);
  EXPECT_NE(text.find("\n# Person: Ada\n"), std::string::npos);
  // Each row has 27 columns, thus 26 commas: the reading at second 2 is empty after its first
  // column, while the one at second 4 has one comma before 1500.5 and 25 after it. The rows are
  // sorted by second here too.
  EXPECT_TRUE(text.ends_with("\n2" + std::string(26, ',') + "\n4,1500.5" + std::string(25, ',') + "\n"));

  const json doc = json_text("export_session_json", json{{"sessionId", ramp}}.dump());
  EXPECT_EQ(doc["app"], "Ventalora");
  EXPECT_EQ(doc["person"]["id"], ada);
  EXPECT_EQ(doc["readings"].size(), 2u);
  EXPECT_EQ(doc["raw_samples"].size(), 2u);
  // With no events stored the key is still written, as an empty array.
  EXPECT_EQ(doc["analyzer_events"], json::array());

  // Unlike get_session, which answers "null", the exports report an unknown session as an error.
  EXPECT_EQ(error("export_session_csv", R"({"sessionId":"unknown"})"), "Session not found");
  EXPECT_EQ(error("export_session_json", R"({"sessionId":"unknown"})"), "Session not found");
}

}  // namespace
}  // namespace ventalora::test
