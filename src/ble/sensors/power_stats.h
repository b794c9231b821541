#pragma once
// Where a power device's watts come from, and the counters of the current
// Bluetooth power stream that the power diagnostic shows.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ble/link/uuid.h"

namespace ventalora::ble {

enum class PowerSource {
  CyclingPower,    // Cycling Power Measurement 0x2A63
  FtmsIndoorBike,  // Indoor Bike Data 0x2AD2
};

// "CyclingPower" or "FtmsIndoorBike".
std::string_view power_source_name(PowerSource source);
// "None", "Some(CyclingPower)" or "Some(FtmsIndoorBike)".
std::string power_source_debug(std::optional<PowerSource> source);

struct PowerStreamStats {
  std::optional<double> last_cadence_rpm;
  std::optional<std::string> last_frame;
  std::optional<std::string> last_parse_error;
  std::uint64_t notifs_any = 0;
  std::uint64_t notifs_target = 0;
  std::optional<std::int16_t> last_power_w;
  bool stream_started = false;
  std::optional<Uuid> subscribed_uuid;
  std::optional<bool> last_parse_ok;
};

// Shared with the power stream task, which updates it without the manager.
struct PowerStatsCell {
  mutable std::mutex mutex;
  PowerStreamStats stats;

  PowerStreamStats copy() const {
    std::lock_guard lock(mutex);
    return stats;
  }
};

}  // namespace ventalora::ble
