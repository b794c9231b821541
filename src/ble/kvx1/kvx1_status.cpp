/*
 * Writes a sensor status as one JSON object with camel-case keys in a fixed order, passing the
 * optional fields on even when empty.
 */
#include "ble/kvx1/kvx1_status.h"

namespace ventalora::ble {

void write_json(json::Writer& w, const Kvx1SensorStatus& s) {
  w.begin_object()
      .member("warmupPct", s.warmup_pct)
      .member("flags", s.flags)
      .member("fwState", s.fw_state)
      .member("calStateBits", s.cal_state_bits)
      .member("secSinceFrc", s.sec_since_frc)
      .member("o2DriftMpct", s.o2_drift_mpct)
      .member("breathMode", s.breath_mode)
      .end_object();
}

}  // namespace ventalora::ble
