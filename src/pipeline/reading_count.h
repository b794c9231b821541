#pragma once
// The number of readings stored for a session (a session's total breaths).
#include <cstdint>
#include <expected>
#include <string>

namespace ventalora::pipeline {

std::expected<std::int32_t, std::string> count_readings(const std::string& db_path, const std::string& session_id);

}  // namespace ventalora::pipeline
