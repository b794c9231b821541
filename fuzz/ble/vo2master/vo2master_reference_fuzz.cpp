// A VO2 Master reference reading of any bytes decodes from 20 bytes on, with
// a kind of the table and finite values; its event is one "calibration".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/vo2master/vo2master_records.h"
#include "ble/vo2master/vo2master_state.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reading = decode_reference(std::span<const std::uint8_t>(data, size));
  if (reading.has_value() != (size >= 20)) std::abort();
  if (!reading) return 0;
  if (static_cast<int>(reading->kind) < 0 || static_cast<int>(reading->kind) > 3) std::abort();
  for (double v : {reading->o2_pct, reading->co2_pct, reading->pressure_hpa, reading->temperature_c,
                   reading->humidity_pct}) {
    if (!std::isfinite(v) || v < 0) std::abort();
  }
  Vo2MasterState state;
  const AnalyserEvent event = state.apply_reference(*reading);
  if (event.kind != "calibration" || event.code != static_cast<int>(reading->kind)) std::abort();
  if ((reading->kind == ReferenceKind::tank) != state.tank_reference.has_value()) std::abort();
  return 0;
}
