#pragma once
// Start-up and exit of the program, without the window: the setup step that
// creates the one AppState, and what runs when the event loop ends.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/data_folder_lock.h"
#include "json/utf8.h"

namespace ventalora::app {

inline constexpr std::string_view kDatabaseFileName = "ventalora.db";

struct SetupDeps {
  // The per-user application-data directory (not yet created).
  std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
  // The user's Downloads folder (AppState::downloads_dir); none when unset.
  std::function<std::expected<std::filesystem::path, std::string>()> downloads_dir;
  // Shows a written file in the file manager (AppState::show_in_file_manager).
  std::function<void(const std::filesystem::path&)> show_in_file_manager;
  // Opens the ANT USB stick; defaults to the real one.
  std::function<std::expected<std::unique_ptr<ant::AntManager>, std::string>()> open_ant;
  // The platform's Bluetooth; none: no adapter is ever found. Nothing of it
  // may be opened before the first Bluetooth command.
  std::shared_ptr<ble::Central> ble_central;
  // Unlocks a Calibre Bio in place of the build's passcode; none: the build's.
  std::optional<ble::CalibrePasscode> calibre_passcode;
  // The time seam of the commands and tasks; none: the real clock.
  std::shared_ptr<runtime::Clock> clock;
  // The data folder's lock when the caller took it already (before opening
  // its window); none: setup takes it itself.
  std::shared_ptr<DataFolderLock> data_folder_lock;
};

// Runs the setup steps in order; the first failure ends it with its text.
// The data folder's lock is held before the database is opened; a folder
// that another program holds fails with kAlreadyRunning.
std::expected<std::shared_ptr<AppState>, std::string> setup_app(const SetupDeps& deps);

// The fatal text of a failed setup.
std::string fatal_setup_text(std::string_view error);

// Events of the window's event loop that the program acts on.
enum class RunEvent {
  Ready,  // the window exists and setup has run
  Exit,   // the event loop has ended; the last event
};

// The run-loop callback. Acts only on Exit: finishes a recording still
// running (storing what the live tasks hold, within a few seconds), then
// releases the ANT stick without ever waiting for its lock.
void on_run_event(AppState& state, RunEvent event);

using json::is_valid_utf8;

}  // namespace ventalora::app
