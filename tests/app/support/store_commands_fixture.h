#pragma once
// Calls commands through the real dispatcher against a migrated database in a
// fresh temporary folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/invoke_handler.h"
#include "app/support/call_recorder.h"
#include "support/temp_dir.h"

namespace ventalora::test {

class StoreCommandsTest : public ::testing::Test {
 protected:
  StoreCommandsTest();
  ~StoreCommandsTest() override;

  // Calls `name` with the JSON text `args` and returns its one answer.
  Answer call(const std::string& name, const std::string& args = "{}");
  // The value of a successful call (failing the test otherwise).
  nlohmann::json value(const std::string& name, const std::string& args = "{}");
  // The JSON text a successful call returned, parsed.
  nlohmann::json json_text(const std::string& name, const std::string& args = "{}");
  // The error text of a call that must fail.
  std::string error(const std::string& name, const std::string& args = "{}");

  // Creates a person through the command and returns its id.
  std::string create(const std::string& name);
  // Runs SQL on a plain connection to the database.
  void exec(const std::string& sql);

  ventalora::testing::TempDir temp;
  std::filesystem::path dir = temp.path();
  std::string db_path;
  app::AppContext ctx;
};

}  // namespace ventalora::test
