// A failing store operation ends every store command with the database's own
// text: no prefix, nothing else.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/store_commands_fixture.h"

namespace ventalora::test {
namespace {

// Each case pairs a command and valid arguments with the database error it must pass on. The first
// test runs them all against a database without tables, and the second points two commands at a
// path that cannot be opened. Arguments must be complete, or the dispatcher could refuse the call
// before the store is reached.
struct ErrorCase {
  const char* command;
  const char* args;
  const char* error;  // exact text; a text ending in ": " is a prefix
};

// The two deletes give only a prefix, which leaves open which table they touch first. Both exports
// fail on sessions, the first table they need.
const std::vector<ErrorCase> kCases{
    {"list_persons", "{}", "no such table: persons"},
    {"create_person", R"({"name":"Ada"})", "no such table: persons"},
    {"update_person", R"({"personId":"p","name":"Ada","avatarColor":"#3B82F6"})", "no such table: persons"},
    {"delete_person", R"({"personId":"p"})", "no such table: "},
    {"set_active_person", R"({"personId":"p"})", "no such table: persons"},
    {"get_active_person", "{}", "no such table: persons"},
    {"list_sessions", "{}", "no such table: sessions"},
    {"get_session", R"({"sessionId":"s"})", "no such table: sessions"},
    {"get_session_readings", R"({"sessionId":"s"})", "no such table: session_readings"},
    {"get_session_readings_columns", R"({"sessionId":"s"})", "no such table: session_readings"},
    {"get_session_raw_samples", R"({"sessionId":"s"})", "no such table: session_raw_samples"},
    {"delete_session", R"({"sessionId":"s"})", "no such table: "},
    {"update_session_name", R"({"sessionId":"s","name":"n"})", "no such table: sessions"},
    {"update_session_description", R"({"sessionId":"s","description":"d"})", "no such table: sessions"},
    {"update_session_protocol_config", R"({"sessionId":"s","protocolConfig":"{}"})", "no such table: sessions"},
    {"save_session_rpe", R"({"sessionId":"s","rpeData":"{}"})", "no such table: sessions"},
    {"export_session_csv", R"({"sessionId":"s"})", "no such table: sessions"},
    {"export_session_json", R"({"sessionId":"s"})", "no such table: sessions"},
};

using StoreCommandErrorsTest = StoreCommandsTest;

TEST_F(StoreCommandErrorsTest, EveryStoreCommandPassesTheDatabaseTextOn) {
  // No file exists at this path, yet the expected errors are about missing tables: opening the
  // store succeeds and gives an empty database.
  ctx.state->db_path = (dir / "never-migrated.db").string();
  for (const ErrorCase& c : kCases) {
    const std::string text = error(c.command, c.args);
    const std::string expected = c.error;
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(text.starts_with(expected)) << c.command << ": " << text;
    } else {
      EXPECT_EQ(text, expected) << c.command;
    }
  }
}

TEST_F(StoreCommandErrorsTest, AnUnopenableFileGivesSqlitesOwnText) {
  // SQLite cannot open a folder as a database, so the failure comes before any statement runs.
  ctx.state->db_path = dir.string();  // a folder, not a file
  EXPECT_EQ(error("list_persons"), "unable to open database file");
  EXPECT_EQ(error("export_session_csv", R"({"sessionId":"s"})"), "unable to open database file");
}

}  // namespace
}  // namespace ventalora::test
