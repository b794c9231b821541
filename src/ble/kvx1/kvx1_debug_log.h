#pragma once
// The KVX-1 debug file: one line per streaming event worth keeping when a
// KVX-1 misbehaves. Lines are "{UTC time}  {message}", the time as
// 2026-03-01T09:15:02.481Z. The file lives in the program's data folder,
// logs/ventalora-kvx1.log next to the database; folder and file are created
// when missing. A file grown past 1,048,576 bytes is deleted before the next
// line, which starts a new one. Writing never fails: a line that cannot be
// written is dropped.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/clock.h"

namespace ventalora::ble {

inline constexpr std::uintmax_t kKvx1DebugFileLimit = 1'048'576;

// logs/ventalora-kvx1.log in the folder of the database file.
std::filesystem::path kvx1_debug_file_for(const std::filesystem::path& db_path);

class Kvx1DebugLog {
 public:
  // No file: every line is dropped.
  explicit Kvx1DebugLog(std::optional<std::filesystem::path> file = std::nullopt,
                        std::shared_ptr<runtime::Clock> clock = runtime::system_clock());

  void write(std::string_view message) const;

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::optional<std::filesystem::path> file_;
  std::shared_ptr<runtime::Clock> clock_;
};

// "2026-03-01T09:15:02.481Z".
std::string kvx1_debug_time(std::chrono::system_clock::time_point t);

}  // namespace ventalora::ble
