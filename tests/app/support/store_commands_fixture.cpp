/*
 * Sends commands through the dispatcher and turns their answers into values or test failures. The
 * constructor opens the store at db_path first and then gives ctx.state the same path, so commands
 * and exec work on one database file. value, json_text and error all build on call, and create
 * builds on json_text.
 */
#include "app/support/store_commands_fixture.h"

#include <SQLiteCpp/Database.h>

#include "db/store.h"
#include "app/support/app_fixture.h"

namespace ventalora::test {

StoreCommandsTest::StoreCommandsTest() {
  db_path = (dir / "ventalora.db").string();
  auto opened = db::Store::open(db_path);
  EXPECT_TRUE(opened.has_value()) << opened.error();
  ctx.state = make_test_state();
  ctx.state->db_path = db_path;
}

StoreCommandsTest::~StoreCommandsTest() = default;

// Suits commands that answer before invoke_handler returns: a later answer would miss the count
// and come back as a failed "no answer".
Answer StoreCommandsTest::call(const std::string& name, const std::string& args) {
  CallRecorder rec;
  const bool taken = app::invoke_handler(ctx, name, args, rec.responder());
  EXPECT_TRUE(taken) << name;
  const auto answers = rec.answers();  // sync commands answer before returning
  EXPECT_EQ(answers.size(), 1u) << name;
  return answers.empty() ? Answer{false, "no answer"} : answers.front();
}

nlohmann::json StoreCommandsTest::value(const std::string& name, const std::string& args) {
  const Answer a = call(name, args);
  EXPECT_TRUE(a.ok) << name << ": " << a.text;
  return a.ok ? nlohmann::json::parse(a.text) : nlohmann::json();
}

// Parses twice: the answer is a JSON string whose content is JSON text itself, as in
// "{\"id\":\"p1\"}".
nlohmann::json StoreCommandsTest::json_text(const std::string& name, const std::string& args) {
  const nlohmann::json v = value(name, args);
  EXPECT_TRUE(v.is_string()) << name << " returned " << v.dump();
  return v.is_string() ? nlohmann::json::parse(v.get<std::string>()) : nlohmann::json();
}

std::string StoreCommandsTest::error(const std::string& name, const std::string& args) {
  const Answer a = call(name, args);
  EXPECT_FALSE(a.ok) << name << " succeeded with " << a.text;
  return a.text;
}

std::string StoreCommandsTest::create(const std::string& name) {
  return json_text("create_person", nlohmann::json{{"name", name}}.dump())["id"].get<std::string>();
}

void StoreCommandsTest::exec(const std::string& sql) {
  // Without the create flag a missing database file throws here instead of becoming a new empty
  // one.
  SQLite::Database db(db_path, SQLite::OPEN_READWRITE);
  db.exec(sql);
}

}  // namespace ventalora::test
