#pragma once
// One program per data folder, on the window's side: the folder's lock is
// taken before the window, the engine or setup touch anything, and a second
// copy tells the user and ends without opening the database.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/data_folder_lock.h"

namespace ventalora::platform {

// The exit status of a copy that found the data folder held.
inline constexpr int kAlreadyRunningStatus = 1;

// Creates the data folder and takes its lock. Empty when another program
// holds it. A null lock when the folder or the lock file failed: setup then
// tries again and ends the program with its own text.
std::optional<std::shared_ptr<app::DataFolderLock>> lock_data_folder(
    const std::expected<std::filesystem::path, std::string>& folder);

// Logs "Ventalora is already running." and shows it in a message box until
// the user closes it (or a termination signal arrives).
void tell_already_running();

}  // namespace ventalora::platform
