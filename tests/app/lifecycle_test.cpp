/*
 * Runs the program's setup and its exit handling against temporary folders and checks the state,
 * files, log lines and error texts they leave. The outside world enters through SetupDeps: a
 * resolver for the data folder, an opener for the ANT+ dongle and, if the caller has one, a lock
 * already taken on the folder. Setup goes in a fixed order, folder, lock, database and then ANT+,
 * and gives back either a state or the text of the step that stopped it. The state holds the
 * folder lock, so a second setup on the same folder succeeds only once the first state is gone.
 */
#include "app/lifecycle.h"

#include <fstream>

#include <gtest/gtest.h>

#include "db/store.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace ventalora::app {
namespace {

namespace fs = std::filesystem;

using ventalora::testing::LogCapture;
using ventalora::testing::TempDir;

// The dongle is missing in these dependencies, so no test touches real hardware, and setup must
// still succeed with it. The resolver captures the path by value because it is called after this
// function has returned.
SetupDeps deps_for(fs::path dir) {
  SetupDeps deps;
  deps.app_data_dir = [dir]() -> std::expected<fs::path, std::string> { return dir; };
  deps.open_ant = []() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
    return std::unexpected(std::string("No ANT+ USB dongle found"));
  };
  return deps;
}

TEST(Setup, CreatesMissingFoldersTheDatabaseAndTheInitialState) {
  TempDir temp;
  const fs::path dir = temp.path() / "a" / "b" / "org.ventalora.app";
  LogCapture log{log::kApp};

  auto state = setup_app(deps_for(dir));

  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)->db_path, (dir / "ventalora.db").string());
  EXPECT_TRUE(fs::is_regular_file(dir / "ventalora.db"));
  EXPECT_FALSE((*state)->recording->load());
  // The slot exists but holds a null manager: a missing dongle leaves it empty and does not fail
  // the setup.
  EXPECT_FALSE(*(*state)->ant_manager->lock_blocking());
  EXPECT_FALSE((*state)->current_session_id->lock_blocking()->has_value());
  EXPECT_FALSE((*state)->live_clock->lock_blocking()->has_value());
  EXPECT_FALSE((*state)->metabolic_model->lock_blocking()->has_value());
  // The whole list is compared, so the order counts too: the dongle's failure is logged before the
  // line that reports the start.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "ANT+ not available at startup: No ANT+ USB dongle found",
                             "Ventalora started. Database: " + (dir / "ventalora.db").string(),
                         }));
}

TEST(Setup, EachFailingStepGivesItsText) {
  TempDir temp;
  const fs::path blocker = temp.path() / "file";
  // The unnamed stream is closed at the end of this statement, so the file is on disk before setup
  // tries to make a folder beneath it.
  std::ofstream(blocker) << "x";
  // 0xE9 opens a three-byte sequence in UTF-8, but the name ends right after it, so the path
  // cannot be valid UTF-8.
  const fs::path not_utf8 = temp.path() / std::string("caf\xE9");
  const fs::path db_is_folder = temp.path() / "db-folder";
  // A folder already sits where the database file belongs, so the data folder itself is fine and
  // only opening the database fails.
  fs::create_directories(db_is_folder / "ventalora.db");

  struct Case {
    const char* name;
    SetupDeps deps;
    std::string expected_prefix;
  };
  SetupDeps no_dir = deps_for(temp.path());
  no_dir.app_data_dir = []() -> std::expected<fs::path, std::string> {
    return std::unexpected(std::string("no home folder"));
  };
  const Case cases[] = {
      {"resolver", no_dir, "Failed to get app data dir: no home folder"},
      {"create", deps_for(blocker / "sub"), "Failed to create app data dir: "},
      {"utf8", deps_for(not_utf8), "App data path contains invalid UTF-8"},
      {"database", deps_for(db_is_folder), "Failed to initialize database: "},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a call in one case cannot hide in the next.
    bool ant_tried = false;
    // The table is const, so the case is copied before its opener is swapped for one that records
    // the call.
    SetupDeps deps = c.deps;
    deps.open_ant = [&ant_tried]() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
      ant_tried = true;
      return std::unexpected(std::string("No ANT+ USB dongle found"));
    };
    auto state = setup_app(deps);
    ASSERT_FALSE(state) << c.name;
    EXPECT_TRUE(state.error().starts_with(c.expected_prefix)) << c.name << ": " << state.error();
    EXPECT_GT(state.error().size(), c.expected_prefix.size() - 1) << c.name;
    EXPECT_FALSE(ant_tried) << c.name << ": nothing after a failed step runs";
  }
}

TEST(Setup, ASecondSetupOnAHeldFolderStopsBeforeTheDatabase) {
  TempDir temp;
  auto first = setup_app(deps_for(temp.path()));
  ASSERT_TRUE(first) << first.error();
  // A second connection to the database the first state uses; it outlives that state and shows
  // what the later setups do to the session.
  const db::Store store{(*first)->db_path};
  auto person = store.create_person({.name = "Ana"});
  ASSERT_TRUE(person) << person.error();
  auto live = store.create_session({.person_id = person->id, .name = "Ramp", .activity_type = "cycling"});
  ASSERT_TRUE(live) << live.error();
  ASSERT_TRUE(store.insert_reading({.session_id = live->id, .second = 5}));

  bool ant_tried = false;
  SetupDeps second = deps_for(temp.path());
  second.open_ant = [&ant_tried]() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
    ant_tried = true;
    return std::unexpected(std::string("No ANT+ USB dongle found"));
  };
  auto refused = setup_app(second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ventalora is already running.");
  EXPECT_FALSE(ant_tried);
  // The first program's recording is still its own.
  EXPECT_EQ(store.get_session(live->id).value()->status, "active");

  // A lock the caller took for this folder is the one setup keeps.
  first->reset();
  // This succeeds only because the reset above destroyed the first state and with it the lock that
  // state held.
  auto taken = DataFolderLock::acquire(temp.path());
  ASSERT_TRUE(taken) << taken.error().text;
  SetupDeps with_lock = deps_for(temp.path());
  with_lock.data_folder_lock = std::make_shared<DataFolderLock>(std::move(*taken));
  auto next = setup_app(with_lock);
  ASSERT_TRUE(next) << next.error();
  // Compares the pointers, not the contents: setup must keep the very lock it was handed, since
  // trying to take the folder again would meet the caller's own lock.
  EXPECT_EQ((*next)->data_folder_lock, with_lock.data_folder_lock);
  // Under the lock, the session the ended program left active is finished.
  EXPECT_EQ(store.get_session(live->id).value()->status, "completed");
}

TEST(Setup, FatalTextWrapsTheStepText) {
  EXPECT_EQ(fatal_setup_text("App data path contains invalid UTF-8"),
            "Failed to setup app: error encountered during setup hook: App data path contains invalid UTF-8");
}

TEST(Exit, LogsAndNeverWaitsForABusyAntSlot) {
  TempDir temp;
  auto state = setup_app(deps_for(temp.path()));
  ASSERT_TRUE(state);
  {
    LogCapture log{log::kApp};
    // Held by the thread that then calls on_run_event, so an exit that waited for the slot would
    // never return and the test would hang.
    auto held = (*state)->ant_manager->try_lock();  // a search in progress
    ASSERT_TRUE(held);
    on_run_event(**state, RunEvent::Exit);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"App shutting down \u2014 releasing devices...",
                                                     "Shutdown complete"}));
  }
  // The slot is free again and the first capture has ended with its block, so the two lines
  // counted here belong to the second exit alone.
  LogCapture log{log::kApp};
  on_run_event(**state, RunEvent::Exit);
  EXPECT_EQ(log.texts().size(), 2u);
}

TEST(Exit, OtherRunEventsDoNothing) {
  TempDir temp;
  auto state = setup_app(deps_for(temp.path()));
  ASSERT_TRUE(state);
  // Starts after setup, so the lines setup logs are not counted against the event.
  LogCapture log{log::kApp};
  on_run_event(**state, RunEvent::Ready);
  EXPECT_TRUE(log.texts().empty());
}

}  // namespace
}  // namespace ventalora::app
