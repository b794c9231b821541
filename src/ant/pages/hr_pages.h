#pragma once
// The pages of an ANT+ heart-rate monitor (data of one Broadcast Data message):
//
//   byte 0     page number (bit 7 is the page-change toggle; not looked at)
//   bytes 1-3  page-specific, not read
//   bytes 4-5  time of the last heart beat, 1/1024 s, wraps at 64 s
//   byte 6     heart beat count, wraps at 256
//   byte 7     computed heart rate, beats per minute; 0: no valid value
//
// Pages 80, 81 and 82 are the common pages (common_pages.h) and carry no heart
// rate. The decoder is a pure step function over its own state.
#include <cstdint>
#include <optional>
#include <span>

#include "ant/pages/common_pages.h"

namespace ventalora::ant {

struct AntHrUpdate {
  std::uint8_t heart_rate_bpm = 0;       // 1 to 255
  std::optional<double> rr_interval_ms;  // when computable and plausible
  AntCommonPages common;                 // everything the common pages told so far

  bool operator==(const AntHrUpdate&) const = default;
};

class HrPageDecoder {
 public:
  // One page: an update for a heart-rate page with a valid rate; none for a
  // common page (which updates the common values), a short page or a rate of 0
  // (which leaves the beat state as it was).
  std::optional<AntHrUpdate> decode(std::span<const std::uint8_t> data);

 private:
  AntCommonPages common_;
  std::optional<std::uint16_t> last_beat_time_;  // set together with last_beat_count_
  std::optional<std::uint8_t> last_beat_count_;
};

}  // namespace ventalora::ant
