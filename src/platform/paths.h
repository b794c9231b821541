#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace ventalora::platform {

// The per-user application-data directory of the program (not created here).
std::expected<std::filesystem::path, std::string> app_data_dir();

// The user's Downloads folder (not created here). Safe on any thread.
std::expected<std::filesystem::path, std::string> downloads_dir();

}  // namespace ventalora::platform
