/*
 * Gives the fixed spellings of a power source, with or without a value, for log lines and
 * diagnostic text.
 */
#include "ble/sensors/power_stats.h"

namespace ventalora::ble {

std::string_view power_source_name(PowerSource source) {
  return source == PowerSource::FtmsIndoorBike ? "FtmsIndoorBike" : "CyclingPower";
}

std::string power_source_debug(std::optional<PowerSource> source) {
  if (!source) return "None";
  return "Some(" + std::string(power_source_name(*source)) + ")";
}

}  // namespace ventalora::ble
