#pragma once
// What a connected VO2 Master has told us: the breath being assembled from
// its three records, its state, setting echoes, messages and tank reading.
// Pure: every operation is a plain function of the state and its input; the
// driver calls them under the state's lock and publishes the results after.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ble/vo2master/vo2master_records.h"
#include "ble/vo2master/vo2master_status.h"
#include "calc/breath_frame.h"

namespace ventalora::ble {

enum class Vo2MasterRecordKind : std::uint8_t { ventilatory = 0, gas_exchange = 1, environment = 2 };

// What one data record does to the breath being assembled.
struct BreathPending {
  bool operator==(const BreathPending&) const = default;
};
using RecordOutcome = std::variant<BreathPending, calc::BreathFrame, Vo2MasterRecordError>;

struct Vo2MasterState {
  std::optional<std::string> model_number;
  std::optional<std::string> firmware_revision;
  // The parts of the breath being assembled; present once accepted.
  std::optional<Vo2MasterVentilatory> ventilatory;
  std::optional<Vo2MasterGasExchange> gas_exchange;
  std::optional<Vo2MasterEnvironment> environment;
  std::optional<ReferenceReading> tank_reference;
  // Records dropped since connect; a count stops at its largest value.
  std::map<Vo2MasterRecordError, std::uint32_t> dropped_records;
  std::optional<std::uint16_t> device_state;
  std::optional<std::uint16_t> tank_status;
  std::optional<std::uint16_t> last_message;
  std::optional<std::uint16_t> venturi_echo;
  std::optional<std::uint16_t> mask_echo;
  std::optional<std::uint16_t> reporting_mode_echo;
  std::uint32_t breath_count = 0;
  std::uint8_t expected_venturi = 1;  // venturi size code, see vo2master_settings.h
  std::uint8_t expected_mask = 3;     // mask size code

  // A data record: a completed breath (the third distinct part), nothing
  // yet, or why it was dropped (that part is then gone again).
  RecordOutcome accept_record(Vo2MasterRecordKind kind, std::span<const std::uint8_t> bytes);

  // Forgets the partly assembled breath; the count goes on.
  void discard_partial_breath();

  // An answer on the command output characteristic; the change worth
  // recording, if any.
  std::optional<AnalyserEvent> apply_command_output(std::uint16_t id, std::uint16_t value);

  // A reference-gas reading; always one "calibration" event.
  AnalyserEvent apply_reference(const ReferenceReading& reading);

  // New settings chosen by the user: the echoes are cleared until the device
  // reports again.
  void expect_settings(std::uint8_t venturi_code, std::uint8_t mask_code);

  Vo2MasterStatus snapshot() const;
  // Why the analyser is not ready to serve as a reference; empty when ready.
  std::vector<std::string> issues() const;
  // The "snapshot" event stored when a recording begins.
  AnalyserEvent snapshot_event() const;

  // The device value of the expected venturi: 4 (resting) or 1.
  std::uint16_t expected_venturi_value() const { return expected_venturi == 4 ? 4 : 1; }
};

// The model text and "fw {revision}", joined by " · "; none when both are absent.
std::optional<std::string> vo2master_status_text(const Vo2MasterState& state);

// The device's text for a message code; "Error Code: {code}" when unknown.
std::string vo2master_message_text(std::uint16_t code);
MessageSeverity vo2master_message_severity(std::uint16_t code);

// "resting" for the expected venturi code 4, else "medium" (what the device
// is told: it knows only those two).
std::string expected_venturi_text(std::uint8_t code);
// The mask name of a code 0-4, else "raw {value}".
std::string mask_text(std::uint16_t value);

// "idle" ... "calibrate_flow_sensor", else "unknown_{value}".
std::string vo2master_state_name(std::uint16_t value);

// The state behind its lock, shared by the driver, its notification loop and
// the commands. A holder that throws releases the lock; the state is then
// used as it was left.
struct SharedVo2MasterState {
  mutable std::mutex mutex;
  Vo2MasterState state;
};

}  // namespace ventalora::ble
