#pragma once
// Named loggers: one per target ("ventalora_lib", "ventalora_lib::db::store", ...),
// level info fixed, lines to standard error. The environment is never consulted.
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace ventalora::log {

inline constexpr std::string_view kApp = "ventalora_lib";
inline constexpr std::string_view kStore = "ventalora_lib::db::store";
inline constexpr std::string_view kBleManager = "ventalora_lib::ble::manager";
inline constexpr std::string_view kBleFtms = "ventalora_lib::ble::ftms";
inline constexpr std::string_view kAntManager = "ventalora_lib::ant::manager";

// The logger of a target, created on first use. Thread-safe.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace ventalora::log
