/*
 * Derives cadence from the difference between consecutive crank frames, so apply() needs them in
 * arrival order.
 */
#include "ble/sensors/crank_cadence.h"

namespace ventalora::ble {

void CrankCadence::apply(CyclingPowerMeasurement& m) {
  if (!m.crank_revolutions || !m.last_crank_event_s) return;
  const std::uint16_t revs = *m.crank_revolutions;
  const double time = *m.last_crank_event_s;
  if (revolutions_ && event_s_) {
    // From 65,535 to 1 is 1 + 65,536 - 65,535 = 2 revolutions.
    const double rev_delta = revs >= *revolutions_ ? revs - *revolutions_ : revs + 65536.0 - *revolutions_;
    // From 63.5 s to 0.5 s is 1 s; with 2 revolutions that gives 120 rpm.
    const double time_delta = *event_s_ <= time ? time - *event_s_ : time + 64.0 - *event_s_;
    if (time_delta > 0 && rev_delta > 0) {
      m.cadence_rpm = rev_delta / time_delta * 60.0;
    } else {
      m.cadence_rpm.reset();
    }
  }
  // Stored even when no cadence resulted, so the next difference starts from this frame.
  revolutions_ = revs;
  event_s_ = time;
}

}  // namespace ventalora::ble
