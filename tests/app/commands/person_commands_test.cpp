// The person commands through the dispatcher, on a real database file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/avatar_colors.h"
#include "app/support/store_commands_fixture.h"

namespace ventalora::test {
namespace {

using nlohmann::json;

using PersonCommandsTest = StoreCommandsTest;

TEST_F(PersonCommandsTest, FirstPersonOnAnEmptyDatabaseBecomesActive) {
  EXPECT_EQ(value("list_persons"), "[]");
  // Here "null" is a JSON text inside a string, as "[]" is above. Commands that return nothing
  // answer a real JSON null, which later tests compare with nullptr.
  EXPECT_EQ(value("get_active_person"), "null");

  const json created = json_text("create_person", R"({"name":"Ada"})");
  EXPECT_EQ(created["avatarColor"], "#3B82F6");
  // The reply is the row as inserted, before it was made active.
  EXPECT_EQ(created["isActive"], false);
  // Each optional column left out of the call must be present as null, not as zero or an empty
  // text.
  for (const char* key : {"heightCm", "weightKg", "birthYear", "gender", "hrMax", "ftpWatts",
                          "notes", "units", "primarySport"}) {
    EXPECT_TRUE(created[key].is_null()) << key;
  }
  const json active = json_text("get_active_person");
  EXPECT_EQ(active["id"], created["id"]);
  EXPECT_EQ(active["isActive"], true);
}

TEST_F(PersonCommandsTest, ArgumentsReachTheStoreInTheirColumns) {
  // The extra key "ignored" shows that an argument the command does not know is passed over, not
  // refused.
  const json p = json_text("create_person",
                           R"({"name":"Ben","heightCm":180,"weightKg":75.5,"birthYear":1988,)"
                           R"("gender":"male","hrMax":190,"ftpWatts":280,"units":"imperial",)"
                           R"("primarySport":"running","ignored":1})");
  EXPECT_EQ(p["heightCm"], 180.0);
  EXPECT_EQ(p["weightKg"], 75.5);
  EXPECT_EQ(p["birthYear"], 1988);
  EXPECT_EQ(p["gender"], "male");
  EXPECT_EQ(p["hrMax"], 190);
  EXPECT_EQ(p["ftpWatts"], 280);
  EXPECT_EQ(p["units"], "imperial");
  EXPECT_EQ(p["primarySport"], "running");
  // The compact JSON text keeps the record's field order.
  EXPECT_EQ(value("create_person", R"({"name":"C"})").get<std::string>().substr(0, 7), "{\"id\":\"");
}

TEST_F(PersonCommandsTest, ColoursFollowTheCountOfStoredPersonsOnlyTheFirstIsActive) {
  std::vector<std::string> ids;
  // Seven persons are one more than the six colours, so the last, P6, wraps round to index 6 % 6 =
  // 0.
  for (int i = 0; i < 7; ++i) ids.push_back(create("P" + std::to_string(i)));
  const json persons = json_text("list_persons");
  ASSERT_EQ(persons.size(), 7u);
  int active = 0;
  for (const json& p : persons) {
    // The creation index is read back from the name, so the check does not depend on the order in
    // which list_persons answers.
    const int n = std::stoi(p["name"].get<std::string>().substr(1));
    EXPECT_EQ(p["avatarColor"], std::string(app::AVATAR_COLORS[n % 6])) << p["name"];
    // Each true adds one, so the sum is the number of active persons.
    active += p["isActive"].get<bool>();
  }
  EXPECT_EQ(active, 1);
  EXPECT_EQ(json_text("get_active_person")["id"], ids[0]);

  // Deleting the active person leaves nobody active; six remain, so the next
  // colour repeats the seventh's, and the newcomer is not made active.
  EXPECT_EQ(value("delete_person", json{{"personId", ids[0]}}.dump()), nullptr);
  // The activation rule looks for an empty store, not for a missing active person, so with six
  // persons left nobody is promoted.
  const json next = json_text("create_person", R"({"name":"Q"})");
  EXPECT_EQ(next["avatarColor"], "#3B82F6");
  EXPECT_EQ(value("get_active_person"), "null");
}

TEST_F(PersonCommandsTest, UpdateOverwritesEveryColumnAndSetActiveSwitches) {
  const std::string ada = create("Ada");
  const std::string ben = create("Ben");
  // dump escapes the quotes and the line break in notes, which must come back unchanged from the
  // database. heightCm is left out and must read as null afterwards.
  EXPECT_EQ(value("update_person", json{{"personId", ben},
                                        {"name", "Benjamin"},
                                        {"avatarColor", "#EC4899"},
                                        {"weightKg", 80.25},
                                        {"notes", "knee, \"left\"\nrehab"}}
                                       .dump()),
            nullptr);
  // Ada became active as the first person; the switch must make Ben the one that get_active_person
  // answers.
  EXPECT_EQ(value("set_active_person", json{{"personId", ben}}.dump()), nullptr);
  const json active = json_text("get_active_person");
  EXPECT_EQ(active["name"], "Benjamin");
  EXPECT_EQ(active["avatarColor"], "#EC4899");
  EXPECT_EQ(active["weightKg"], 80.25);
  EXPECT_EQ(active["notes"], "knee, \"left\"\nrehab");
  EXPECT_TRUE(active["heightCm"].is_null());

  // Unknown ids succeed; an unknown active id leaves nobody active.
  EXPECT_EQ(value("update_person", R"({"personId":"nope","name":"x","avatarColor":"#000000"})"), nullptr);
  EXPECT_EQ(value("delete_person", R"({"personId":"nope"})"), nullptr);
  EXPECT_EQ(value("set_active_person", R"({"personId":"nope"})"), nullptr);
  EXPECT_EQ(value("get_active_person"), "null");
  // Ada and Ben are both still there, and the update with an unknown id has not inserted a third
  // person.
  EXPECT_EQ(json_text("list_persons").size(), 2u);
  (void)ada;
}

TEST_F(PersonCommandsTest, RefusedArgumentsCreateNothing) {
  // The missing name is reported although another argument is present and valid.
  EXPECT_EQ(error("create_person", R"({"heightCm":170})"),
            "invalid args `name` for command `create_person`: command create_person missing required key name");
  // A fractional year is no integer, so the call is refused as a whole rather than rounded.
  EXPECT_FALSE(call("create_person", R"({"name":"A","birthYear":1990.5})").ok);
  // Both refusals happen before anything is written, so the list is still empty.
  EXPECT_EQ(value("list_persons"), "[]");
}

TEST_F(PersonCommandsTest, FailuresOfCreatePersonAreTheDatabaseTextsAndKeepWhatWasStored) {
  // The insertion refused: no row, the trigger's text alone.
  exec("CREATE TRIGGER no_insert BEFORE INSERT ON persons BEGIN SELECT RAISE(ABORT, 'no new persons'); END");
  EXPECT_EQ(error("create_person", R"({"name":"Ada"})"), "no new persons");
  // Without this the second half would fail at the insertion and never reach the activation step.
  exec("DROP TRIGGER no_insert");
  EXPECT_EQ(value("list_persons"), "[]");

  // Making the first person active refused: the error comes back, the person stays.
  exec("CREATE TRIGGER no_activation BEFORE UPDATE OF is_active ON persons WHEN NEW.is_active = 1 "
       "BEGIN SELECT RAISE(ABORT, 'cannot activate'); END");
  // The trigger fires only on an update that sets is_active to 1, so the insertion passes and the
  // next step fails. SQLite's ABORT undoes just the failing statement, which is why the row
  // inserted before it stays.
  EXPECT_EQ(error("create_person", R"({"name":"Ada"})"), "cannot activate");
  // A caller that gets this error must not assume that nothing was stored: the person exists but
  // is not active.
  EXPECT_EQ(json_text("list_persons").size(), 1u);
  EXPECT_EQ(value("get_active_person"), "null");
}

}  // namespace
}  // namespace ventalora::test
