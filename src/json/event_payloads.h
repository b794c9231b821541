#pragma once
// The names of the live events and the records they carry. Every payload is
// compact JSON with all keys, in the order below, always written; an absent
// value and a non-finite float are null. Emitters build a record and hand
// `to_text(record)` to the window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace ventalora::json {

namespace events {
inline constexpr std::string_view kBreathData = "breath-data";
inline constexpr std::string_view kPreviewData = "preview-data";
inline constexpr std::string_view kHrData = "hr-data";
inline constexpr std::string_view kPowerData = "power-data";
inline constexpr std::string_view kMetabolicMode = "metabolic-mode";
inline constexpr std::string_view kVo2MasterStatus = "vo2master-status";
inline constexpr std::string_view kSpiroBattery = "spiro-battery";
inline constexpr std::string_view kCalibrationLog = "calibration-log";
inline constexpr std::string_view kAntDeviceIdentity = "ant-device-identity";
inline constexpr std::string_view kCyclingDynamics = "cycling-dynamics";
inline constexpr std::string_view kDeviceDisconnected = "device-disconnected";
inline constexpr std::string_view kAntDisconnected = "ant-disconnected";
// Not one of the devices' events: what a recording produces could not be
// stored (once per distinct error of a recording).
inline constexpr std::string_view kRecordingStoreFailed = "recording-store-failed";
// Storing works again after such failures (once per outage).
inline constexpr std::string_view kRecordingStoreRecovered = "recording-store-recovered";
}  // namespace events

// "breath-data": one accepted breath.
struct LiveReading {
  std::int32_t second = 0;  // whole seconds since the live clock started
  std::uint32_t breath_count = 0;
  double vo2 = 0;   // ml/min, smoothed
  double vco2 = 0;  // ml/min, smoothed
  double rer = 0;
  double nrer = 0;
  double calories_per_min = 0;
  double fat_pct = 0;
  double carb_pct = 0;
  double breath_rate = 0;         // breaths/min, smoothed
  double minute_ventilation = 0;  // L/min STPD, smoothed
  double oxygen_pct = 0;
  double carbon_dioxide_pct = 0;
  double temperature_c = 0;
  double ambient_temperature_c = 0;
  double ambient_pressure_hpa = 0;
  std::optional<std::uint16_t> heart_rate_bpm;
  std::optional<std::int16_t> power_watts;
  std::optional<double> cadence_rpm;
  std::optional<double> vo2_raw;
  std::optional<double> vco2_raw;
  std::optional<double> rer_raw;
  std::optional<double> fat_pct_raw;
  std::optional<double> carb_pct_raw;
  std::optional<double> calories_per_min_raw;
  std::optional<double> breath_rate_raw;
  std::optional<double> minute_ventilation_raw;
  double tidal_volume_ml = 0;
  std::optional<double> device_rer;
  std::optional<double> end_tidal_o2_pct;
  std::optional<double> end_tidal_co2_pct;
};

// "preview-data": one breath of the demo preview source.
struct PreviewData {
  std::uint32_t breath_count = 0;
  double oxygen_pct = 0;
  double carbon_dioxide_pct = 0;
  double breath_volume_ml = 0;
  double breath_duration_s = 0;
  double temperature_c = 0;
  double humidity_pct = 0;
  double ambient_temperature_c = 0;
  double ambient_pressure_hpa = 0;
  double rer = 0;
  double vo2_ml_min = 0;
  bool sensor_stable = false;
};

// "hr-data".
struct HrData {
  std::uint16_t heart_rate_bpm = 0;
  std::optional<bool> contact_detected;  // absent: the sensor does not report contact
  std::vector<double> rr_intervals_ms;   // oldest first
};

// "power-data".
struct PowerData {
  std::int16_t power_watts = 0;
  std::optional<double> cadence_rpm;
  std::optional<double> pedal_balance_pct;
};

// "metabolic-mode" and the result of get_metabolic_mode; null when no model
// is in force (write an empty optional).
struct MetabolicMode {
  std::string id;
  std::string label;
};

// "spiro-battery".
struct BatteryLevel {
  std::uint8_t level = 0;
};

// "calibration-log": status is always "success".
struct CalibrationLog {
  std::string timestamp;  // RFC 3339, UTC, offset +00:00
};

// "ant-device-identity".
struct AntDeviceIdentity {
  std::string device_type;  // "power" or "hr"
  std::string name;
};

// "cycling-dynamics": the values last decoded; absent until received.
struct CyclingDynamics {
  std::optional<double> torque_effectiveness_left;
  std::optional<double> torque_effectiveness_right;
  std::optional<double> pedal_smoothness_left;
  std::optional<double> pedal_smoothness_right;
  std::optional<double> pedal_smoothness_combined;
  std::optional<double> power_phase_start_left;
  std::optional<double> power_phase_end_left;
  std::optional<double> power_phase_start_right;
  std::optional<double> power_phase_end_right;
  std::optional<double> peak_power_phase_start_left;
  std::optional<double> peak_power_phase_end_left;
  std::optional<double> peak_power_phase_start_right;
  std::optional<double> peak_power_phase_end_right;
  std::optional<bool> seated;
  std::optional<double> platform_center_offset_left;
  std::optional<double> platform_center_offset_right;
};

// "recording-store-failed": the session being recorded and the database's
// own text of the failure.
struct RecordingStoreFailed {
  std::string session_id;
  std::string error;
};

// "recording-store-recovered": the session whose values are stored again.
struct RecordingStoreRecovered {
  std::string session_id;
};

void write_json(Writer& w, const LiveReading& r);
void write_json(Writer& w, const PreviewData& r);
void write_json(Writer& w, const HrData& r);
void write_json(Writer& w, const PowerData& r);
void write_json(Writer& w, const MetabolicMode& r);
void write_json(Writer& w, const BatteryLevel& r);
void write_json(Writer& w, const CalibrationLog& r);
void write_json(Writer& w, const AntDeviceIdentity& r);
void write_json(Writer& w, const CyclingDynamics& r);
void write_json(Writer& w, const RecordingStoreFailed& r);
void write_json(Writer& w, const RecordingStoreRecovered& r);

// The text payloads of "device-disconnected" ("spiro") and "ant-disconnected"
// ("power" or "hr"): a JSON string.
inline std::string text_payload(std::string_view word) { return to_text(word); }

}  // namespace ventalora::json
