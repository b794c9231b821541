#pragma once
// The KVX-1's latest sensor status, the result of get_kvx1_sensor_status.
#include <cstdint>
#include <optional>

#include "json/writer.h"

namespace ventalora::ble {

struct Kvx1SensorStatus {
  std::uint8_t warmup_pct = 0;
  std::uint8_t flags = 0;
  std::uint8_t fw_state = 0;
  std::uint8_t cal_state_bits = 0;
  std::optional<std::uint16_t> sec_since_frc;  // empty: no fresh-air reference yet
  std::int16_t o2_drift_mpct = 0;              // thousandths of a per cent
  std::optional<std::uint8_t> breath_mode;     // from the latest breath frame
};

void write_json(json::Writer& w, const Kvx1SensorStatus& s);

}  // namespace ventalora::ble
