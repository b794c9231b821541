/*
 * Collects power-meter pages and gives out an update for each full power-only page. Torque,
 * pedalling, position and common pages only change the stored state, which dynamics() and common_
 * then add to the next update. The torque values are replaced as a group, while pedalling values
 * are merged one by one.
 */
#include "ant/pages/power_pages.h"

#include "ant/pages/le_bytes.h"

namespace ventalora::ant {

namespace {

constexpr std::size_t kPageSize = 8;
// The highest byte these pages are read at is 5.
constexpr std::size_t kShortPageSize = 6;  // what the dynamics pages need
constexpr std::uint8_t kPowerOnlyPage = 0x10;
constexpr std::uint8_t kTorquePage = 0x13;
constexpr std::uint8_t kLeftPedallingPage = 0xE0;
constexpr std::uint8_t kRightPedallingPage = 0xE1;
constexpr std::uint8_t kPositionPage = 0xE2;
constexpr std::uint8_t kNone = 0xFF;
constexpr std::uint8_t kCombinedSmoothness = 0xFE;

// Used for torque pages, where 0xFF must clear the value instead of keeping the old one.
std::optional<double> halves(std::uint8_t byte) {
  if (byte == kNone) return std::nullopt;
  return byte * 0.5;
}

// A byte of 0xFF leaves the value as it was.
void update_halves(std::optional<double>& value, std::uint8_t byte) {
  if (byte != kNone) value = byte * 0.5;
}

}  // namespace

std::optional<AntPowerUpdate> PowerPageDecoder::decode(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  switch (data[0]) {
    case kPowerOnlyPage: break;
    case kTorquePage: decode_torque(data); return std::nullopt;
    case kLeftPedallingPage: decode_pedalling(data, true); return std::nullopt;
    case kRightPedallingPage: decode_pedalling(data, false); return std::nullopt;
    case kPositionPage: decode_position(data); return std::nullopt;
    // The result is not needed: a common page and an unknown page both end without an update.
    default: decode_common_page(data, common_); return std::nullopt;
  }
  if (data.size() < kPageSize) return std::nullopt;

  AntPowerUpdate update;
  update.power_watts = le16(data, 6);
  if (data[3] != kNone) update.cadence_rpm = data[3];
  // The 0xFF test must come before the mask, which would turn it into 127. A byte of 0xB2 gives
  // 50.
  if (data[2] != kNone) update.pedal_power_pct = static_cast<std::uint8_t>(data[2] & 0x7F);
  update.dynamics = dynamics();
  update.common = common_;
  return update;
}

void PowerPageDecoder::decode_torque(std::span<const std::uint8_t> data) {
  if (data.size() < kShortPageSize) {
    // A short torque page forgets the stored group, whereas short pedalling and position pages
    // leave their values alone.
    torque_.reset();
    return;
  }
  TorqueGroup group;
  group.effectiveness_left = halves(data[2]);
  group.effectiveness_right = halves(data[3]);
  // With byte 4 = 80 and byte 5 = 0xFE the combined smoothness is 40.0 and left and right stay
  // unset. Any other byte 5 leaves the combined value unset.
  if (data[5] == kCombinedSmoothness) {
    group.smoothness_combined = halves(data[4]);
  } else {
    group.smoothness_left = halves(data[4]);
    group.smoothness_right = halves(data[5]);
  }
  // Replaces the whole group, so a meter that changes between combined and separate smoothness
  // never shows both.
  torque_ = group;
}

// Each side writes only its own four values, so the two pages can come in any order and neither
// disturbs the other.
void PowerPageDecoder::decode_pedalling(std::span<const std::uint8_t> data, bool left) {
  if (data.size() < kShortPageSize) return;
  CyclingDynamics& d = pedalling_;
  update_halves(left ? d.power_phase_start_left : d.power_phase_start_right, data[2]);
  update_halves(left ? d.power_phase_end_left : d.power_phase_end_right, data[3]);
  update_halves(left ? d.peak_power_phase_start_left : d.peak_power_phase_start_right, data[4]);
  update_halves(left ? d.peak_power_phase_end_left : d.peak_power_phase_end_right, data[5]);
}

void PowerPageDecoder::decode_position(std::span<const std::uint8_t> data) {
  if (data.size() < kShortPageSize) return;
  if (data[2] != kNone) pedalling_.seated = data[2] == 0;
  // The cast reads the byte as two's complement: 0xF6 becomes -10.
  if (data[3] != kNone) pedalling_.platform_center_offset_left = static_cast<std::int8_t>(data[3]);
  if (data[4] != kNone) pedalling_.platform_center_offset_right = static_cast<std::int8_t>(data[4]);
}

// Present once a torque page or a power phase has been seen. The pedalling
// values join only once a power phase is known.
std::optional<CyclingDynamics> PowerPageDecoder::dynamics() const {
  // Only a start value counts. Phase ends, peak phases or a position alone are stored but held
  // back until a start on either side is known.
  const bool pedalling = pedalling_.power_phase_start_left || pedalling_.power_phase_start_right;
  if (!torque_ && !pedalling) return std::nullopt;
  // Works on a copy, so the torque values never enter pedalling_.
  CyclingDynamics d = pedalling ? pedalling_ : CyclingDynamics{};
  if (torque_) {
    d.torque_effectiveness_left = torque_->effectiveness_left;
    d.torque_effectiveness_right = torque_->effectiveness_right;
    d.pedal_smoothness_left = torque_->smoothness_left;
    d.pedal_smoothness_right = torque_->smoothness_right;
    d.pedal_smoothness_combined = torque_->smoothness_combined;
  }
  return d;
}

}  // namespace ventalora::ant
