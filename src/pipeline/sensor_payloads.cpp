/*
 * Copies sensor record fields into the page's payloads by position, so their order must match the
 * payload types.
 */
#include "pipeline/sensor_payloads.h"

namespace ventalora::pipeline {

json::HrData hr_payload(const ble::HeartRateMeasurement& m) {
  return {m.heart_rate_bpm, m.contact_detected, m.rr_intervals_ms};
}

json::PowerData power_payload(const ble::CyclingPowerMeasurement& m) {
  return {m.instantaneous_power_w, m.cadence_rpm, m.pedal_balance_pct};
}

}  // namespace ventalora::pipeline
