/*
 * Turns heart-rate pages into updates and derives the beat interval from the time and count of the
 * previous valid page. Common pages are filtered out first, as their last bytes mean something
 * else.
 */
#include "ant/pages/hr_pages.h"

#include "ant/pages/le_bytes.h"

namespace ventalora::ant {

namespace {
constexpr std::size_t kPageSize = 8;
constexpr double kMinRrMs = 200.0;  // both bounds excluded
constexpr double kMaxRrMs = 2000.0;
constexpr unsigned kMaxBeatsBetween = 4;
}  // namespace

std::optional<AntHrUpdate> HrPageDecoder::decode(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  if (decode_common_page(data, common_)) return std::nullopt;
  if (data.size() < kPageSize || data[7] == 0) return std::nullopt;

  AntHrUpdate update;
  update.heart_rate_bpm = data[7];
  const std::uint16_t beat_time = le16(data, 4);
  const std::uint8_t beat_count = data[6];

  if (last_beat_time_ && last_beat_count_) {
    // The casts undo the wraps: count 254 to 1 is 3 beats, time 65000 to 2000 is 2536 ticks,
    // giving about 825.5 ms per beat. A repeated count gives 0 beats and no division.
    const unsigned beats = static_cast<std::uint8_t>(beat_count - *last_beat_count_);
    if (beats >= 1 && beats <= kMaxBeatsBetween) {
      const unsigned ticks = static_cast<std::uint16_t>(beat_time - *last_beat_time_);
      const double rr = static_cast<double>(ticks) / 1024.0 * 1000.0 / static_cast<double>(beats);
      if (rr > kMinRrMs && rr < kMaxRrMs) update.rr_interval_ms = rr;
    }
  }
  // Stored even when no interval came out, so the next one starts from the newest page.
  last_beat_time_ = beat_time;
  last_beat_count_ = beat_count;
  update.common = common_;
  return update;
}

}  // namespace ventalora::ant
