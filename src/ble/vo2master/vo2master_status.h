#pragma once
// The VO2 Master's state as the interface sees it ("vo2master-status" and
// get_vo2master_status), and the updates its driver publishes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace ventalora::ble {

enum class CalibrationStatus { unknown, calibrating, valid, invalid };
enum class MessageSeverity { fatal, warning, recalibrating, diagnostic };
enum class ReferenceKind { none, ambient, scrubber, tank };

std::string_view calibration_status_name(CalibrationStatus s);
std::string_view severity_name(MessageSeverity s);
std::string_view reference_kind_name(ReferenceKind k);

// The last message of the analyser.
struct Vo2MasterMessage {
  std::uint16_t code = 0;
  MessageSeverity severity = MessageSeverity::diagnostic;
  std::string text;
};

// A reference (tank, ambient, scrubber) reading.
struct ReferenceReading {
  ReferenceKind kind = ReferenceKind::none;
  bool is_valid = false;
  double o2_pct = 0;
  double co2_pct = 0;
  double pressure_hpa = 0;
  double temperature_c = 0;
  double humidity_pct = 0;
};

struct Vo2MasterStatus {
  std::optional<std::string> model_number;
  std::optional<std::string> firmware_revision;
  std::optional<std::string> firmware_version;
  std::optional<bool> firmware_supported;  // empty while unknown
  std::optional<std::string> device_state;
  CalibrationStatus calibration_status = CalibrationStatus::unknown;
  std::optional<std::uint16_t> tank_status;
  std::optional<ReferenceReading> tank_calibration;
  std::optional<Vo2MasterMessage> last_message;
  std::string venturi = "medium";  // size name, see vo2master_settings.h
  std::string mask = "medium";
  std::uint16_t venturi_code = 1;
  std::uint16_t mask_code = 3;
  std::optional<std::uint16_t> venturi_echo;
  std::optional<std::uint16_t> mask_echo;
  std::optional<std::uint16_t> reporting_mode_echo;
  bool settings_mismatch = false;
  std::vector<std::string> reference_issues;
  std::map<std::string, std::uint32_t> dropped_frames;  // by reason, byte order of keys
  std::uint32_t dropped_frame_count = 0;
};

// An analyser event as a driver builds it; the pipeline stores it with the
// analyser's name and its own time.
struct AnalyserEvent {
  std::optional<std::int64_t> code;
  std::string kind;
  std::string message;
};

// One item of the VO2 Master status channel.
struct Vo2MasterStatusUpdate {
  std::optional<AnalyserEvent> event;  // present when the change is worth recording
  Vo2MasterStatus status;              // the whole status after the change
};

void write_json(json::Writer& w, const Vo2MasterMessage& m);
void write_json(json::Writer& w, const ReferenceReading& r);
void write_json(json::Writer& w, const Vo2MasterStatus& s);

}  // namespace ventalora::ble
