/*
 * Turns each event record into one JSON object through the Writer. The overload is chosen by the
 * record's type, and the order of the member calls is the order in which keys reach the Writer.
 * Keys are spelled out here and not derived from the fields, so renaming a field leaves the JSON
 * unchanged, while a new field stays out of the payload until a member call is added for it.
 */
#include "json/event_payloads.h"

namespace ventalora::json {

// The smoothed values are plain numbers, while their Raw counterparts are optional and may be
// null. A receiver therefore cannot take the presence of vo2 as a sign that vo2Raw holds a number.
void write_json(Writer& w, const LiveReading& r) {
  w.begin_object()
      .member("second", r.second)
      .member("breathCount", r.breath_count)
      .member("vo2", r.vo2)
      .member("vco2", r.vco2)
      .member("rer", r.rer)
      .member("nrer", r.nrer)
      .member("caloriesPerMin", r.calories_per_min)
      .member("fatPct", r.fat_pct)
      .member("carbPct", r.carb_pct)
      .member("breathRate", r.breath_rate)
      .member("minuteVentilation", r.minute_ventilation)
      .member("oxygenPct", r.oxygen_pct)
      .member("carbonDioxidePct", r.carbon_dioxide_pct)
      .member("temperatureC", r.temperature_c)
      .member("ambientTemperatureC", r.ambient_temperature_c)
      .member("ambientPressureHpa", r.ambient_pressure_hpa)
      .member("heartRateBpm", r.heart_rate_bpm)
      .member("powerWatts", r.power_watts)
      .member("cadenceRpm", r.cadence_rpm)
      .member("vo2Raw", r.vo2_raw)
      .member("vco2Raw", r.vco2_raw)
      .member("rerRaw", r.rer_raw)
      .member("fatPctRaw", r.fat_pct_raw)
      .member("carbPctRaw", r.carb_pct_raw)
      .member("caloriesPerMinRaw", r.calories_per_min_raw)
      .member("breathRateRaw", r.breath_rate_raw)
      .member("minuteVentilationRaw", r.minute_ventilation_raw)
      .member("tidalVolumeMl", r.tidal_volume_ml)
      .member("deviceRer", r.device_rer)
      .member("endTidalO2Pct", r.end_tidal_o2_pct)
      .member("endTidalCo2Pct", r.end_tidal_co2_pct)
      .end_object();
}

// No field here is optional, so a null can come only from a double that is not finite.
void write_json(Writer& w, const PreviewData& r) {
  w.begin_object()
      .member("breathCount", r.breath_count)
      .member("oxygenPct", r.oxygen_pct)
      .member("carbonDioxidePct", r.carbon_dioxide_pct)
      .member("breathVolumeMl", r.breath_volume_ml)
      .member("breathDurationS", r.breath_duration_s)
      .member("temperatureC", r.temperature_c)
      .member("humidityPct", r.humidity_pct)
      .member("ambientTemperatureC", r.ambient_temperature_c)
      .member("ambientPressureHpa", r.ambient_pressure_hpa)
      .member("rer", r.rer)
      .member("vo2MlMin", r.vo2_ml_min)
      .member("sensorStable", r.sensor_stable)
      .end_object();
}

// contactDetected has three outcomes, true, false and null, and null must not be read as a lost
// contact.
void write_json(Writer& w, const HrData& r) {
  w.begin_object()
      .member("heartRateBpm", r.heart_rate_bpm)
      .member("contactDetected", r.contact_detected)
      .member("rrIntervalsMs", r.rr_intervals_ms)
      .end_object();
}

// The power is signed and always present; cadence and balance may each be null on their own.
void write_json(Writer& w, const PowerData& r) {
  w.begin_object()
      .member("powerWatts", r.power_watts)
      .member("cadenceRpm", r.cadence_rpm)
      .member("pedalBalancePct", r.pedal_balance_pct)
      .end_object();
}

// This overload always gives an object. The null for "no model" comes from passing an empty
// optional, not from empty strings in the record.
void write_json(Writer& w, const MetabolicMode& r) {
  w.begin_object().member("id", r.id).member("label", r.label).end_object();
}

// The single number is still wrapped in an object, unlike the bare JSON string that text_payload
// gives.
void write_json(Writer& w, const BatteryLevel& r) {
  w.begin_object().member("level", r.level).end_object();
}

// The status is a constant and not a field, so this record cannot report a failed calibration. The
// timestamp is written as held, without a check of its format.
void write_json(Writer& w, const CalibrationLog& r) {
  w.begin_object().member("status", "success").member("timestamp", r.timestamp).end_object();
}

void write_json(Writer& w, const AntDeviceIdentity& r) {
  w.begin_object().member("deviceType", r.device_type).member("name", r.name).end_object();
}

// All sixteen fields are optional, so a default record still writes sixteen keys, each with null.
void write_json(Writer& w, const CyclingDynamics& r) {
  w.begin_object()
      .member("torqueEffectivenessLeft", r.torque_effectiveness_left)
      .member("torqueEffectivenessRight", r.torque_effectiveness_right)
      .member("pedalSmoothnessLeft", r.pedal_smoothness_left)
      .member("pedalSmoothnessRight", r.pedal_smoothness_right)
      .member("pedalSmoothnessCombined", r.pedal_smoothness_combined)
      .member("powerPhaseStartLeft", r.power_phase_start_left)
      .member("powerPhaseEndLeft", r.power_phase_end_left)
      .member("powerPhaseStartRight", r.power_phase_start_right)
      .member("powerPhaseEndRight", r.power_phase_end_right)
      .member("peakPowerPhaseStartLeft", r.peak_power_phase_start_left)
      .member("peakPowerPhaseEndLeft", r.peak_power_phase_end_left)
      .member("peakPowerPhaseStartRight", r.peak_power_phase_start_right)
      .member("peakPowerPhaseEndRight", r.peak_power_phase_end_right)
      .member("seated", r.seated)
      .member("platformCenterOffsetLeft", r.platform_center_offset_left)
      .member("platformCenterOffsetRight", r.platform_center_offset_right)
      .end_object();
}

// The error is free text from the database; it is written as a JSON string value, so quotes or
// line breaks in it do not end the string early.
void write_json(Writer& w, const RecordingStoreFailed& r) {
  w.begin_object().member("sessionId", r.session_id).member("error", r.error).end_object();
}

// Uses the same sessionId key as the failure record, which lets a receiver pair the two.
void write_json(Writer& w, const RecordingStoreRecovered& r) {
  w.begin_object().member("sessionId", r.session_id).end_object();
}

}  // namespace ventalora::json
