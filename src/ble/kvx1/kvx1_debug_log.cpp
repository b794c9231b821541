/*
 * Appends timestamped lines to one log file, opening and closing it for each line. The constructor
 * only stores the path and the clock; write() does the size check, the folder creation and the
 * append, and ignores file errors, so callers have nothing to handle.
 */
#include "ble/kvx1/kvx1_debug_log.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace ventalora::ble {

std::filesystem::path kvx1_debug_file_for(const std::filesystem::path& db_path) {
  return db_path.parent_path() / "logs" / "ventalora-kvx1.log";
}

std::string kvx1_debug_time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps the time of day non-negative before 1970: -1 ms
  // becomes the previous day at 23:59:59.999.
  const auto ms = floor<milliseconds>(t.time_since_epoch());
  const auto day = floor<days>(ms);
  const year_month_day ymd{sys_days{day}};
  const hh_mm_ss<milliseconds> hms{ms - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

Kvx1DebugLog::Kvx1DebugLog(std::optional<std::filesystem::path> file, std::shared_ptr<runtime::Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

void Kvx1DebugLog::write(std::string_view message) const {
  if (!file_) return;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*file_, ec);
  // A missing file sets ec and skips the removal. The size is taken before the append, so a file
  // of exactly 1,048,576 bytes still gets one more line.
  if (!ec && size > kKvx1DebugFileLimit) std::filesystem::remove(*file_, ec);
  std::filesystem::create_directories(file_->parent_path(), ec);
  const std::string line = fmt::format("{}  {}\n", kvx1_debug_time(clock_->utc_now()), message);
  std::FILE* f = std::fopen(file_->c_str(), "ab");
  if (f == nullptr) return;
  (void)std::fwrite(line.data(), 1, line.size(), f);
  (void)std::fclose(f);
}

}  // namespace ventalora::ble
