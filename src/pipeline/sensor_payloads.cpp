#include "ble/payloads.h"

namespace ventalora::ble {

json::HrData hr_payload(const HeartRateMeasurement& m) {
  return {m.heart_rate_bpm, m.contact_detected, m.rr_intervals_ms};
}

json::PowerData power_payload(const CyclingPowerMeasurement& m) {
  return {m.instantaneous_power_w, m.cadence_rpm, m.pedal_balance_pct};
}

}  // namespace ventalora::ble
