/*
 * Assembles breaths from three kinds of data record and tracks what the analyser reports about
 * itself. accept_record decodes each record into its own slot and emits a frame once all three are
 * filled. apply_command_output and apply_reference update the other reported fields and build
 * events from them. issues, snapshot and snapshot_event read those same fields through shared
 * helpers, so they agree on the calibration status.
 */
#include "ble/vo2master/vo2master_state.h"

#include <limits>

#include <fmt/format.h>

#include "ble/vo2master/vo2master_settings.h"
#include "calc/number_text.h"

namespace ventalora::ble {

namespace {

std::string venturi_text(std::uint16_t value) {
  // The range check must come before the cast, which narrows to 8 bits: 257 would turn into 1 and
  // read as "medium".
  if (value <= 4) return std::string(venturi_name(static_cast<VenturiSize>(value)));
  return fmt::format("raw {}", value);
}


// The same names in the snapshot event, with "raw_{}" for other values.
std::string snapshot_name(std::uint16_t value, std::string (*named)(std::uint16_t)) {
  // The callback runs only for 0 to 4, so its own "raw {}" text, which has a space in it, never
  // enters the space-separated snapshot message.
  return value <= 4 ? named(value) : fmt::format("raw_{}", value);
}

CalibrationStatus calibration_of(const Vo2MasterState& s) {
  // Device state 3 is tested first, so an earlier valid tank reading does not hide a tank
  // calibration that is now running.
  if (s.device_state == 3) return CalibrationStatus::calibrating;
  if (!s.tank_reference) return CalibrationStatus::unknown;
  return s.tank_reference->is_valid ? CalibrationStatus::valid : CalibrationStatus::invalid;
}

bool settings_mismatch(const Vo2MasterState& s) {
  // A missing echo counts as agreement; only a value the device has reported can raise a mismatch.
  return (s.venturi_echo && *s.venturi_echo != s.expected_venturi_value()) ||
         (s.mask_echo && *s.mask_echo != s.expected_mask) || (s.reporting_mode_echo && *s.reporting_mode_echo != 1);
}

std::uint32_t dropped_total(const Vo2MasterState& s) {
  // The sum is 64 bits wide because each counter can reach 4294967295; two such counters would
  // wrap to 4294967294 in 32 bits. The result is then capped, not wrapped.
  std::uint64_t total = 0;
  for (const auto& [reason, count] : s.dropped_records) total += count;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

// Stores an accepted part of the breath; a rejected record removes that part.
template <class Part>
std::optional<Vo2MasterRecordError> keep_part(std::expected<Part, Vo2MasterRecordError> decoded,
                                              std::optional<Part>& part) {
  if (!decoded) {
    // An older value left here could complete a breath together with parts that arrived after the
    // rejected record.
    part.reset();
    return decoded.error();
  }
  // A repeated record of the same kind overwrites the earlier one and does not count as dropped.
  part = *decoded;
  return std::nullopt;
}

}  // namespace

std::string expected_venturi_text(std::uint8_t code) { return code == 4 ? "resting" : "medium"; }

std::string mask_text(std::uint16_t value) {
  if (value <= 4) return std::string(mask_name(static_cast<MaskSize>(value)));
  return fmt::format("raw {}", value);
}

std::string vo2master_state_name(std::uint16_t value) {
  switch (value) {
    case 0: return "idle";
    case 1: return "calibrating_gas";
    case 2: return "recording";
    case 3: return "calibrate_tank";
    case 4: return "calibrate_flow_sensor";
    default: return fmt::format("unknown_{}", value);
  }
}

MessageSeverity vo2master_message_severity(std::uint16_t code) {
  // The bounds are exclusive and tested in ascending order: 49 is fatal, 50 a warning, 100
  // recalibrating and 120 diagnostic.
  if (code < 50) return MessageSeverity::fatal;
  if (code < 100) return MessageSeverity::warning;
  if (code < 120) return MessageSeverity::recalibrating;
  return MessageSeverity::diagnostic;
}

RecordOutcome Vo2MasterState::accept_record(Vo2MasterRecordKind kind, std::span<const std::uint8_t> bytes) {
  std::optional<Vo2MasterRecordError> error;
  switch (kind) {
    case Vo2MasterRecordKind::ventilatory: error = keep_part(decode_ventilatory(bytes), ventilatory); break;
    case Vo2MasterRecordKind::gas_exchange: error = keep_part(decode_gas_exchange(bytes), gas_exchange); break;
    case Vo2MasterRecordKind::environment: error = keep_part(decode_environment(bytes), environment); break;
    default: error = Vo2MasterRecordError::environment_range;  // no such record: dropped, never a breath
  }
  if (error) {
    // A reason seen for the first time starts at 0 through the map's operator[]. The other two
    // parts stay in place, so a good record of the failed kind can still complete the breath.
    auto& count = dropped_records[*error];
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    return *error;
  }
  // The parts may arrive in any order; whichever fills the last empty slot continues below.
  if (!ventilatory || !gas_exchange || !environment) return BreathPending{};

  // Only completed breaths are counted, so the first frame is number 1 and dropped records leave
  // no gaps. The count stays at its maximum instead of wrapping to 0.
  if (breath_count < std::numeric_limits<std::uint32_t>::max()) ++breath_count;
  calc::BreathFrame f;
  f.breath_count = breath_count;
  // Breaths per minute become seconds per breath: 15 gives 4.0 s. A frequency of 0 gives 0.0,
  // which is below the 0.3 s minimum in FRAME_LIMITS.
  f.breath_duration_s = ventilatory->respiratory_frequency > 0 ? 60.0 / ventilatory->respiratory_frequency : 0.0;
  f.oxygen_pct = gas_exchange->feo2_pct;
  f.carbon_dioxide_pct = gas_exchange->feco2_pct;
  f.breath_volume_ml = ventilatory->tidal_volume_l * 1000.0;
  // These three are fixed values, not readings; the environment record's temperature and humidity
  // go to the ambient fields. All three lie within FRAME_LIMITS.
  f.temperature_c = 37.0;
  f.humidity_pct = 100.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = environment->temperature_c;
  f.ambient_humidity_pct = environment->humidity_pct;
  f.ambient_pressure_hpa = environment->pressure_hpa;
  // The DeviceTrusted model in calc::gas_exchange gives no result unless this value and the VCO2
  // below are present and finite.
  f.device_vo2_ml_min = gas_exchange->vo2_ml_min;
  f.device_vco2_ml_min = gas_exchange->vco2_ml_min;
  f.device_ve_l_min = ventilatory->minute_ventilation_l_min;
  // Must follow the copying above, which reads the slots. If they stayed filled, the next accepted
  // record would at once complete another breath from old parts.
  discard_partial_breath();
  return f;
}

void Vo2MasterState::discard_partial_breath() {
  ventilatory.reset();
  gas_exchange.reset();
  environment.reset();
}

std::optional<AnalyserEvent> Vo2MasterState::apply_command_output(std::uint16_t id, std::uint16_t value) {
  // The event's code is the reported value, not the id of the answer.
  auto event = [value](std::string kind, std::string message) {
    return AnalyserEvent{value, std::move(kind), std::move(message)};
  };
  switch (id) {
    case 1:
    case 2: {
      // Ids 1 and 2 share one field, so the same state arriving through both gives one event. An
      // empty optional differs from any value, so the first report gives an event even when it is
      // 0.
      const bool changed = device_state != value;
      device_state = value;
      if (!changed) return std::nullopt;
      return event("state", "State " + vo2master_state_name(value));
    }
    case 4:
      venturi_echo = value;
      // Compares with the reduced value, not the chosen size: with "large" (2) expected, an echo
      // of 1 matches. Each differing echo gives an event, repeated ones included.
      if (value == expected_venturi_value()) return std::nullopt;
      return event("settings", fmt::format("Device venturi {} differs from app {}", venturi_text(value),
                                           expected_venturi_text(expected_venturi)));
    case 21:
      mask_echo = value;
      if (value == expected_mask) return std::nullopt;
      return event("settings",
                   fmt::format("Device mask {} differs from app {}", mask_text(value), mask_text(expected_mask)));
    case 32:
    case 33:
      reporting_mode_echo = value;
      if (value == 1) return std::nullopt;
      return event("settings", "Reporting mode is not OnPerson");
    case 6:
      // Other codes, such as 0, 50 or 120, still give an event but leave the remembered message as
      // it was. A fatal code therefore stays until another code from these two ranges replaces it.
      if ((value >= 1 && value <= 49) || (value >= 51 && value <= 99)) last_message = value;
      return event(std::string(severity_name(vo2master_message_severity(value))), vo2master_message_text(value));
    case 46: {
      const bool changed = tank_status != value;
      tank_status = value;
      if (!changed) return std::nullopt;
      return event("tank_status", fmt::format("Tank calibration status {}", value));
    }
    default:
      return std::nullopt;
  }
}

AnalyserEvent Vo2MasterState::apply_reference(const ReferenceReading& r) {
  // Only tank readings are kept, since calibration_of judges by them; an invalid one replaces an
  // earlier valid one.
  if (r.kind == ReferenceKind::tank) tank_reference = r;
  return AnalyserEvent{static_cast<std::int64_t>(r.kind), "calibration",
                       fmt::format("{} calibration {} (O2 {} %, CO2 {} %, {} hPa)", reference_kind_name(r.kind),
                                   r.is_valid ? "valid" : "invalid", calc::fixed_text(r.o2_pct, 2),
                                   calc::fixed_text(r.co2_pct, 2), calc::fixed_text(r.pressure_hpa, 1))};
}

void Vo2MasterState::expect_settings(std::uint8_t venturi_code, std::uint8_t mask_code) {
  expected_venturi = venturi_code;
  expected_mask = mask_code;
  // The old echoes answer the previous settings. After a mask change from 3 to 4, a kept echo of 3
  // would show as a mismatch before the device had reported again.
  venturi_echo.reset();
  mask_echo.reset();
}

std::vector<std::string> Vo2MasterState::issues() const {
  std::vector<std::string> out;
  if (!model_number) out.emplace_back("firmware_unknown");
  switch (calibration_of(*this)) {
    case CalibrationStatus::calibrating: out.emplace_back("calibration_calibrating"); break;
    case CalibrationStatus::unknown: out.emplace_back("calibration_unknown"); break;
    case CalibrationStatus::invalid: out.emplace_back("calibration_invalid"); break;
    case CalibrationStatus::valid: break;
  }
  // Code 0 is never stored, so this means 1 to 49.
  if (last_message && *last_message < 50) out.emplace_back("fatal_message");
  if (settings_mismatch(*this)) out.emplace_back("settings_mismatch");
  return out;
}

Vo2MasterStatus Vo2MasterState::snapshot() const {
  Vo2MasterStatus s;
  s.model_number = model_number;
  s.firmware_revision = firmware_revision;
  s.firmware_version = vo2master_status_text(*this);
  // The support flag stays empty without a model number; one that yields no major version gives
  // false, not empty.
  if (model_number) {
    const auto major = firmware_major_version(*model_number);
    s.firmware_supported = major && *major >= 2;
  }
  if (device_state) s.device_state = vo2master_state_name(*device_state);
  s.calibration_status = calibration_of(*this);
  s.tank_status = tank_status;
  s.tank_calibration = tank_reference;
  if (last_message) {
    s.last_message = Vo2MasterMessage{*last_message, vo2master_message_severity(*last_message),
                                      vo2master_message_text(*last_message)};
  }
  // The name and venturi_code below are reduced alike: an expected code of 2 shows as "medium"
  // with code 1.
  s.venturi = expected_venturi_text(expected_venturi);
  s.mask = mask_text(expected_mask);
  s.venturi_code = expected_venturi_value();
  s.mask_code = expected_mask;
  s.venturi_echo = venturi_echo;
  s.mask_echo = mask_echo;
  s.reporting_mode_echo = reporting_mode_echo;
  s.settings_mismatch = settings_mismatch(*this);
  s.reference_issues = issues();
  for (const auto& [reason, count] : dropped_records) s.dropped_frames[std::string(record_error_key(reason))] = count;
  s.dropped_frame_count = dropped_total(*this);
  return s;
}

AnalyserEvent Vo2MasterState::snapshot_event() const {
  // The first five fields are always written, with "unknown" for missing firmware or state; the
  // later ones are left out when there is nothing to report.
  std::string m = "firmware=" + vo2master_status_text(*this).value_or("unknown");
  m += " state=" + (device_state ? vo2master_state_name(*device_state) : std::string("unknown"));
  m += fmt::format(" calibration={}", calibration_status_name(calibration_of(*this)));
  m += " venturi=" + expected_venturi_text(expected_venturi);
  m += " mask=" + mask_text(expected_mask);
  if (venturi_echo) m += " device_venturi=" + snapshot_name(*venturi_echo, venturi_text);
  if (mask_echo) m += " device_mask=" + snapshot_name(*mask_echo, mask_text);
  if (reporting_mode_echo) m += fmt::format(" reporting_mode={}", *reporting_mode_echo);
  if (last_message) m += fmt::format(" last_message={}", *last_message);
  if (const auto total = dropped_total(*this); total > 0) m += fmt::format(" dropped_frames={}", total);
  return AnalyserEvent{std::nullopt, "snapshot", std::move(m)};
}

std::optional<std::string> vo2master_status_text(const Vo2MasterState& state) {
  if (state.model_number && state.firmware_revision) {
    // The two escapes are the UTF-8 bytes of the middle dot. The space after them also ends the
    // second escape, which would otherwise take in any hex digits that follow.
    return *state.model_number + " \xC2\xB7 fw " + *state.firmware_revision;
  }
  if (state.model_number) return state.model_number;
  if (state.firmware_revision) return "fw " + *state.firmware_revision;
  return std::nullopt;
}

}  // namespace ventalora::ble
