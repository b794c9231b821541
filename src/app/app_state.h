#pragma once
// The one shared state of the running program. Created once by setup, never
// replaced. Commands and tasks that outlive a call clone the cells they need.
//
// Lock order where two cells are held at once: ble_manager before
// metabolic_model, current_session_id before live_clock.
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ant/manager/manager.h"
#include "app/data_folder_lock.h"
#include "ble/manager/manager.h"
#include "calc/metabolic_model.h"
#include "pipeline/breath_loop.h"
#include "pipeline/live_tasks.h"
#include "pipeline/sensor_hub.h"
#include "pipeline/store_failures.h"
#include "runtime/async_mutex.h"
#include "runtime/clock.h"

namespace ventalora::app {

struct AppState {
  std::string db_path;
  runtime::Shared<ble::BleManager> ble_manager;
  // Empty while no ANT USB stick is open (none at start-up, or none found
  // since); emptied at exit.
  runtime::Shared<std::unique_ptr<ant::AntManager>> ant_manager;
  // Opens the ANT USB stick, as setup did (blocks: USB I/O and pauses). A
  // check for the stick calls it again while there is none or the one held
  // was pulled out. Unset: the stick is never looked for again.
  std::function<std::expected<std::unique_ptr<ant::AntManager>, std::string>()> open_ant;
  runtime::Shared<std::optional<std::string>> current_session_id;
  runtime::Shared<std::optional<std::chrono::steady_clock::time_point>> live_clock;
  std::shared_ptr<std::atomic<bool>> recording;
  runtime::Shared<std::optional<calc::MetabolicModel>> metabolic_model;

  // The time seam of the live commands and tasks (a manual clock in tests).
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
  // The running live tasks, so exit can let them store what is buffered.
  std::shared_ptr<pipeline::LiveTasks> live_tasks = std::make_shared<pipeline::LiveTasks>();
  // The starts of previews (LiveState::preview_turn).
  std::shared_ptr<pipeline::PreviewTurn> preview_turn = std::make_shared<pipeline::PreviewTurn>(0);
  // The one heart-rate and one power source, and their latest values.
  std::shared_ptr<pipeline::SensorHub> sensors = std::make_shared<pipeline::SensorHub>();
  // What a recording could not store, as told to the page.
  std::shared_ptr<pipeline::StoreFailures> store_failures = std::make_shared<pipeline::StoreFailures>();

  // Keeps other copies of the program off the data folder while this one
  // runs (taken before the database was opened).
  std::shared_ptr<DataFolderLock> data_folder_lock;

  // The user's Downloads folder, where the back end saves exports; from the
  // platform, asked each time (safe on any thread). Unset: none is known.
  std::function<std::expected<std::filesystem::path, std::string>()> downloads_dir;
  // Shows a written file in the desktop's file manager without waiting for
  // it; failures are the platform's to log. Unset: nothing is shown.
  std::function<void(const std::filesystem::path&)> show_in_file_manager;
};

}  // namespace ventalora::app
