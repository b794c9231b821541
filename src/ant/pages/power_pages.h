#pragma once
// The pages of an ANT+ bicycle power meter (data of one Broadcast Data
// message, byte 0 the page number, multi-byte numbers little-endian):
//
//   0x10 power only:  byte 2 pedal power (bits 0-6 percent, 0xFF none),
//                     byte 3 cadence rpm (0xFF none), bytes 6-7 power W
//   0x13 torque effectiveness and pedal smoothness, in 1/2 percent (0xFF none):
//                     byte 2 left TE, byte 3 right TE, byte 4 left smoothness
//                     (combined when byte 5 is 0xFE), byte 5 right smoothness
//   0xE0 / 0xE1 left / right pedalling: bytes 2-5 power phase start and end,
//                     peak power phase start and end, in 1/2 (0xFF: unchanged)
//   0xE2 position:    byte 2 seated when 0 (0xFF unchanged), bytes 3 and 4
//                     left and right platform centre offset, signed (0xFF unchanged)
//   80, 81, 82        the common pages (common_pages.h)
//
// Only the power-only page produces an update; the others change what later
// updates carry. The decoder is a pure step function over its own state.
#include <cstdint>
#include <optional>
#include <span>

#include "ant/pages/common_pages.h"

namespace ventalora::ant {

// The pedalling dynamics the torque, pedalling and position pages told so far
// (each value as its page gives it: halves, the offsets whole); a value stays
// unset until a page has given one.
struct CyclingDynamics {
  std::optional<double> torque_effectiveness_left;
  std::optional<double> torque_effectiveness_right;
  std::optional<double> pedal_smoothness_left;
  std::optional<double> pedal_smoothness_right;
  std::optional<double> pedal_smoothness_combined;  // instead of left and right
  std::optional<double> power_phase_start_left;
  std::optional<double> power_phase_end_left;
  std::optional<double> power_phase_start_right;
  std::optional<double> power_phase_end_right;
  std::optional<double> peak_power_phase_start_left;
  std::optional<double> peak_power_phase_end_left;
  std::optional<double> peak_power_phase_start_right;
  std::optional<double> peak_power_phase_end_right;
  std::optional<bool> seated;  // false: standing
  std::optional<std::int8_t> platform_center_offset_left;
  std::optional<std::int8_t> platform_center_offset_right;

  bool operator==(const CyclingDynamics&) const = default;
};

struct AntPowerUpdate {
  std::uint16_t power_watts = 0;
  std::optional<std::uint8_t> cadence_rpm;
  std::optional<std::uint8_t> pedal_power_pct;  // 0 to 127
  std::optional<CyclingDynamics> dynamics;
  AntCommonPages common;
};

class PowerPageDecoder {
 public:
  // One page: an update for a power-only page of 8 bytes; none for any other.
  std::optional<AntPowerUpdate> decode(std::span<const std::uint8_t> data);

 private:
  struct TorqueGroup {
    std::optional<double> effectiveness_left, effectiveness_right;
    std::optional<double> smoothness_left, smoothness_right, smoothness_combined;
  };
  void decode_torque(std::span<const std::uint8_t> data);
  void decode_pedalling(std::span<const std::uint8_t> data, bool left);
  void decode_position(std::span<const std::uint8_t> data);
  std::optional<CyclingDynamics> dynamics() const;

  AntCommonPages common_;
  std::optional<TorqueGroup> torque_;
  CyclingDynamics pedalling_;  // the eleven pedalling values; the torque ones stay unset
};

}  // namespace ventalora::ant
