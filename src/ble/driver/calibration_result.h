#pragma once
// The result of an analyser calibration (start_calibration).
#include <optional>
#include <string>

#include "json/writer.h"

namespace ventalora::ble {

struct CalibrationResult {
  bool success = false;
  std::string timestamp;  // when the attempt finished
  std::optional<double> o2_offset;
  std::optional<double> co2_offset;
  std::optional<double> flow_offset;
  std::optional<std::string> error;  // why it failed
};

void write_json(json::Writer& w, const CalibrationResult& r);

}  // namespace ventalora::ble
