#pragma once
// Where an exported Bluetooth log is written: "ventalora-ble-{local time
// %Y%m%d-%H%M%S}.log" in the Downloads folder (created when missing). A
// second export within the same second never replaces the first: it gets
// "ventalora-ble-{time}-2.log", then "-3", and so on.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ventalora::app {

// Numbered names tried after the plain one before giving up.
inline constexpr int kMaxBleLogNumber = 999;

// "ventalora-ble-20260314-091502.log" for that local time, with "-{number}"
// before ".log" from number 2 on.
std::string ble_log_file_name(std::chrono::system_clock::time_point now, int number = 1);

// Creates the file under a name no file has yet and writes `text` into it;
// gives its path. Error: "Failed to write log file: {the system's text}".
std::expected<std::filesystem::path, std::string> write_ble_log_file(const std::filesystem::path& folder,
                                                                     std::string_view text,
                                                                     std::chrono::system_clock::time_point now);

}  // namespace ventalora::app
