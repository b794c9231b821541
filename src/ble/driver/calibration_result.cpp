/*
 * Writes a calibration's outcome as one JSON object, with camelCase keys such as o2Offset for the
 * snake_case fields.
 */
#include "ble/driver/calibration_result.h"

namespace ventalora::ble {

void write_json(json::Writer& w, const CalibrationResult& r) {
  w.begin_object()
      .member("success", r.success)
      .member("timestamp", r.timestamp)
      .member("o2Offset", r.o2_offset)
      .member("co2Offset", r.co2_offset)
      .member("flowOffset", r.flow_offset)
      .member("error", r.error)
      .end_object();
}

}  // namespace ventalora::ble
