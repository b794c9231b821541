/*
 * Brings the application up and shuts it down. Setup runs in a fixed order: command table, data
 * folder, folder lock, database, abandoned recordings, device managers, shared state. A failure up
 * to opening the database stops setup with an error text, while a failed recovery or a missing
 * ANT+ device is only logged. At exit the recording is finished before the ANT+ manager is
 * released.
 */
#include "app/lifecycle.h"

#include <exception>
#include <system_error>

#include "app/commands/command_table.h"
#include "app/live/live_exit.h"
#include "db/store.h"
#include "json/utf8.h"
#include "log/log.h"
#include "pipeline/recording_recovery.h"

namespace ventalora::app {

std::expected<std::shared_ptr<AppState>, std::string> setup_app(const SetupDeps& deps) {
  auto logger = log::get(log::kApp);

  // The command table is built and checked before any call can reach it.
  try {
    (void)command_table();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to build the command table: ") + e.what());
  }

  auto dir = deps.app_data_dir();
  if (!dir) return std::unexpected("Failed to get app data dir: " + dir.error());

  // A folder that already exists leaves `ec` clear, so setup stops only on a real failure.
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected("Failed to create app data dir: " + ec.message());

  auto db_file = *dir / kDatabaseFileName;
  const std::string& bytes = db_file.native();
  if (!is_valid_utf8(bytes)) return std::unexpected(std::string("App data path contains invalid UTF-8"));
  std::string db_path = bytes;

  // One program per data folder, held from here to the end of the process:
  // the recovery below would otherwise finish another copy's live recording.
  std::shared_ptr<DataFolderLock> folder_lock = deps.data_folder_lock;
  // A lock handed in by the caller is reused only if it is held and names this same folder;
  // otherwise one is acquired here.
  if (!folder_lock || !folder_lock->held() || folder_lock->folder() != *dir) {
    auto acquired = DataFolderLock::acquire(*dir);
    if (!acquired) return std::unexpected(acquired.error().text);
    folder_lock = std::make_shared<DataFolderLock>(std::move(*acquired));
  }

  // The opened store lives only for this statement. It shows that the database opens before
  // recovery works on it; the state keeps just the path.
  if (auto opened = db::Store::open(db_path); !opened) {
    return std::unexpected("Failed to initialize database: " + opened.error());
  }
  if (auto recovered = pipeline::finish_abandoned_recordings(db_path); !recovered) {
    logger->error("Could not look for sessions left active: {}", recovered.error());
  }

  // Stays null when ANT+ cannot be opened. The cell made from it below still exists, so code that
  // locks the cell must test the pointer inside.
  std::unique_ptr<ant::AntManager> ant;
  auto open_ant = deps.open_ant ? deps.open_ant : [] { return ant::AntManager::create(); };
  if (auto created = open_ant()) {
    ant = std::move(*created);
    logger->info("ANT+ manager initialized at startup");
  } else {
    logger->info("ANT+ not available at startup: {}", created.error());
  }

  auto state = std::make_shared<AppState>();
  state->db_path = db_path;
  state->data_folder_lock = std::move(folder_lock);
  if (deps.clock) state->clock = deps.clock;
  // Built after the clock override, so the manager and its debug log run on the same clock as the
  // state.
  ble::BleManager ble(deps.ble_central, state->clock);
  ble.analyser_settings.kvx1_debug_log = ble::Kvx1DebugLog(ble::kvx1_debug_file_for(db_path), state->clock);
  if (deps.calibre_passcode) ble.analyser_settings.calibre_passcode = deps.calibre_passcode;
  state->ble_manager = runtime::make_shared_cell<ble::BleManager>(std::move(ble));
  state->ant_manager = runtime::make_shared_cell<std::unique_ptr<ant::AntManager>>(std::move(ant));
  state->open_ant = open_ant;
  state->current_session_id = runtime::make_shared_cell<std::optional<std::string>>();
  state->live_clock = runtime::make_shared_cell<std::optional<std::chrono::steady_clock::time_point>>();
  state->recording = std::make_shared<std::atomic<bool>>(false);
  state->metabolic_model = runtime::make_shared_cell<std::optional<calc::MetabolicModel>>();
  state->downloads_dir = deps.downloads_dir;
  state->show_in_file_manager = deps.show_in_file_manager;

  logger->info("Ventalora started. Database: {}", db_path);
  return state;
}

std::string fatal_setup_text(std::string_view error) {
  std::string text = "Failed to setup app: error encountered during setup hook: ";
  text += error;
  return text;
}

void on_run_event(AppState& state, RunEvent event) {
  if (event != RunEvent::Exit) return;
  auto logger = log::get(log::kApp);
  logger->info("App shutting down \u2014 releasing devices...");
  // A recording still running is finished like stop_live, in bounded time.
  finish_recording_at_exit(state);
  if (state.ant_manager) {
    // Does not wait: if other code holds the lock, shutdown goes on and the manager stays in its
    // cell. Otherwise it is moved out, leaving null behind, and destroyed while the lock is still
    // held.
    if (auto slot = state.ant_manager->try_lock()) {
      std::unique_ptr<ant::AntManager> manager = std::move(**slot);
      manager.reset();  // its destructor stops the I/O thread without waiting
    }
  }
  logger->info("Shutdown complete");
}

}  // namespace ventalora::app
