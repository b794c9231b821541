#pragma once
// Cadence of a power meter from its crank data: the revolutions counted
// between two crank events over the time between them. Both counters wrap
// (revolutions at 65,536, the 1/1024 s event time at 64 s); a repeated frame
// or a stopped crank gives no cadence rather than 0.
#include <cstdint>
#include <optional>

#include "ble/sensors/cycling_power.h"

namespace ventalora::ble {

class CrankCadence {
 public:
  // Fills `m.cadence_rpm` from the previous crank frame when both are known;
  // a record without crank data keeps its own cadence and leaves the previous
  // frame as it was. The first crank frame keeps its own cadence too.
  void apply(CyclingPowerMeasurement& m);

  std::optional<std::uint16_t> previous_revolutions() const { return revolutions_; }
  std::optional<double> previous_event_s() const { return event_s_; }

 private:
  std::optional<std::uint16_t> revolutions_;
  std::optional<double> event_s_;
};

}  // namespace ventalora::ble
