/*
 * Turns the status enums into words and writes the status structures as JSON. The writers pass
 * enum fields through the name functions first, so the output carries words and does not depend on
 * enumerator order. The state code uses the same names in its event texts, so changing a word here
 * changes those as well.
 */
#include "ble/vo2master/vo2master_status.h"

namespace ventalora::ble {

std::string_view calibration_status_name(CalibrationStatus s) {
  switch (s) {
    case CalibrationStatus::calibrating: return "calibrating";
    case CalibrationStatus::valid: return "valid";
    case CalibrationStatus::invalid: return "invalid";
    // Leaves the switch for the final return, which also catches values outside the enumerators.
    // Without a default label, compilers can warn when a new enumerator is not handled.
    case CalibrationStatus::unknown: break;
  }
  return "unknown";
}

// The word also becomes the event kind of a device message, so it is more than display text.
std::string_view severity_name(MessageSeverity s) {
  switch (s) {
    case MessageSeverity::fatal: return "fatal";
    case MessageSeverity::warning: return "warning";
    case MessageSeverity::recalibrating: return "recalibrating";
    case MessageSeverity::diagnostic: break;
  }
  return "diagnostic";
}

std::string_view reference_kind_name(ReferenceKind k) {
  switch (k) {
    case ReferenceKind::ambient: return "ambient";
    case ReferenceKind::scrubber: return "scrubber";
    case ReferenceKind::tank: return "tank";
    case ReferenceKind::none: break;
  }
  return "none";
}

void write_json(json::Writer& w, const Vo2MasterMessage& m) {
  w.begin_object()
      .member("code", m.code)
      .member("severity", severity_name(m.severity))
      .member("text", m.text)
      .end_object();
}

void write_json(json::Writer& w, const ReferenceReading& r) {
  w.begin_object()
      .member("kind", reference_kind_name(r.kind))
      .member("isValid", r.is_valid)
      .member("o2Pct", r.o2_pct)
      .member("co2Pct", r.co2_pct)
      .member("pressureHpa", r.pressure_hpa)
      .member("temperatureC", r.temperature_c)
      .member("humidityPct", r.humidity_pct)
      .end_object();
}

void write_json(json::Writer& w, const Vo2MasterStatus& s) {
  // Optional fields are handed over as they are, with no default put in for an absent one. The
  // expected settings and the device's echoes stay separate members, so a reader can see which
  // side differs.
  w.begin_object()
      .member("modelNumber", s.model_number)
      .member("firmwareRevision", s.firmware_revision)
      .member("firmwareVersion", s.firmware_version)
      .member("firmwareSupported", s.firmware_supported)
      .member("deviceState", s.device_state)
      .member("calibrationStatus", calibration_status_name(s.calibration_status))
      .member("tankStatus", s.tank_status)
      .member("tankCalibration", s.tank_calibration)
      .member("lastMessage", s.last_message)
      .member("venturi", s.venturi)
      .member("mask", s.mask)
      .member("venturiCode", s.venturi_code)
      .member("maskCode", s.mask_code)
      .member("venturiEcho", s.venturi_echo)
      .member("maskEcho", s.mask_echo)
      .member("reportingModeEcho", s.reporting_mode_echo)
      .member("settingsMismatch", s.settings_mismatch)
      .member("referenceIssues", s.reference_issues)
      .member("droppedFrames", s.dropped_frames)
      .member("droppedFrameCount", s.dropped_frame_count)
      .end_object();
}

}  // namespace ventalora::ble
