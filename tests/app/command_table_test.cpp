/*
 * Checks the command table, the lookup by name and the registry of bodies against each other. The
 * table fixes each command's name, mode and parameters; the registry accepts a body only if it
 * fits an entry there.
 */
#include "app/command_table.h"

#include <set>

#include <gtest/gtest.h>

#include "app/command_registry.h"

namespace {

using namespace ventalora::app;

TEST(CommandTable, FortySevenUniqueCommandsSyncFirst) {
  const auto table = command_table();
  ASSERT_EQ(table.size(), 47u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    names.insert(table[i].name);
    // Entries 0 to 18 are sync and 19 to 46 async, so a new sync command has to go before index
    // 19, and the numbers here change with it.
    EXPECT_EQ(table[i].mode, i < 19 ? CommandMode::sync : CommandMode::async) << table[i].name;
    // Comparing addresses shows that the lookup returns the table's own entry, not an equal one
    // found elsewhere.
    EXPECT_EQ(find_command(table[i].name), &table[i]);
  }
  EXPECT_EQ(names.size(), 47u);
  EXPECT_EQ(table.front().name, "list_persons");
  EXPECT_EQ(table[18].name, "get_licenses_text");
  EXPECT_EQ(table.back().name, "connect_ant");
}

TEST(CommandTable, NamesMatchExactBytesOnly) {
  for (const char* name : {"List_persons", "list_persons ", " list_persons", "LIST_PERSONS", "list-persons", ""}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  // Twelve letters and a NUL make 13 characters. A comparison that stopped at the NUL would
  // wrongly match.
  EXPECT_EQ(find_command(std::string_view("list_persons\0", 13)), nullptr);
}

TEST(CommandTable, ArgumentOrderOfCommandsWithSeveralArguments) {
  auto keys = [](std::string_view name) {
    std::vector<std::string_view> out;
    // The result is used without a null check, so the name must be in the table.
    for (const Param& p : find_command(name)->params) out.push_back(p.key);
    return out;
  };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(keys("create_person"), (V{"name", "heightCm", "weightKg", "birthYear", "gender", "hrMax", "ftpWatts",
                                      "units", "primarySport"}));
  EXPECT_EQ(keys("update_person"), (V{"personId", "name", "avatarColor", "heightCm", "weightKg", "birthYear",
                                      "gender", "hrMax", "ftpWatts", "notes", "units", "primarySport"}));
  EXPECT_EQ(keys("connect_ant"), (V{"wantPower", "wantHr"}));
  EXPECT_EQ(keys("connect_device"), (V{"deviceId", "deviceType"}));
  EXPECT_EQ(keys("begin_recording"), (V{"activityType", "protocolConfig"}));
  EXPECT_EQ(find_command("set_trainer_target_power")->params[0].kind, ArgKind::int16);
  EXPECT_FALSE(find_command("get_licenses_text")->takes_state);
}

TEST(CommandRegistry, DefaultBodiesRegisterAndRefuseMistakes) {
  const CommandRegistry& registry = default_registry();
  EXPECT_NE(registry.async_body("check_ant_dongle"), nullptr);
  for (std::string_view name : commands_without_body(registry)) {
    EXPECT_NE(find_command(name), nullptr);
    EXPECT_NE(name, "check_ant_dongle");
  }

  // A fresh registry, so the trial entries do not touch the default one. The refusals cover an
  // unknown name, the wrong mode and a second body for one command.
  CommandRegistry r;
  auto sync = [](const CommandCall&) -> CommandResult { return reply::nothing(); };
  EXPECT_THROW(r.add_sync("no_such_command", sync), std::logic_error);
  EXPECT_THROW(r.add_sync("check_ant_dongle", sync), std::logic_error);  // an async command
  r.add_sync("list_persons", sync);
  EXPECT_THROW(r.add_sync("list_persons", sync), std::logic_error);
}

}  // namespace
