/*
 * Exercises the state object that gathers what the device sends. Measurement records fill three
 * slots until a breath frame can be built, while command outputs and references update device
 * state, echoes, messages and calibration and may yield an event. Snapshots, issue lists and event
 * texts are then derived from that state. The tests drive it through its methods, sometimes
 * setting a field directly to reach a starting point, and check both the returned outcome and the
 * state left behind.
 */
#include "ble/vo2master/vo2master_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ble/support/fake_vo2master.h"
#include "json/writer.h"

namespace ventalora::ble {
namespace {

using testing::Bytes;
using K = Vo2MasterRecordKind;

// The defaults form a valid record, so a test names only the value it cares about.
Bytes ventilatory(std::uint16_t rf = 1500, std::uint16_t tv = 250, std::uint16_t ve = 3750) {
  return testing::vo2master_ventilatory(rf, tv, ve);
}
// The CO2 fraction is fixed at 450 and the last flow is left to the shared builder's default,
// which the frame test expects to come out as 800.0 mL/min.
Bytes gas(std::uint16_t feo2 = 1650, std::uint16_t vo2 = 6000) { return testing::vo2master_gas(feo2, 450, vo2); }
Bytes environment(std::uint16_t humidity = 4000) { return testing::vo2master_environment(10132, 2150, humidity); }

bool pending(const RecordOutcome& o) { return std::holds_alternative<BreathPending>(o); }
// Gives null when the outcome is pending or an error. The pointer reaches into the outcome, so the
// tests keep the outcome in a named variable while they read the frame.
const calc::BreathFrame* breath(const RecordOutcome& o) { return std::get_if<calc::BreathFrame>(&o); }

TEST(Vo2MasterBreathAssembly, TheThirdDistinctRecordCompletesTheBreathInAnyOrder) {
  // Three rotations are enough for each kind to arrive last once, so completion can't depend on
  // one particular record.
  const std::vector<std::vector<K>> orders = {
      {K::ventilatory, K::gas_exchange, K::environment},
      {K::gas_exchange, K::environment, K::ventilatory},
      {K::environment, K::ventilatory, K::gas_exchange},
  };
  for (const auto& order : orders) {
    Vo2MasterState state;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Bytes bytes = order[i] == K::ventilatory    ? ventilatory()
                          : order[i] == K::gas_exchange ? gas()
                                                        : environment();
      const auto outcome = state.accept_record(order[i], bytes);
      if (i + 1 < order.size()) {
        EXPECT_TRUE(pending(outcome));
      } else {
        ASSERT_NE(breath(outcome), nullptr);
      }
    }
    EXPECT_EQ(state.breath_count, 1u);
    // Completing a breath must empty the slots, or the next single record would finish another
    // breath with old values.
    EXPECT_FALSE(state.ventilatory || state.gas_exchange || state.environment);
  }
}

TEST(Vo2MasterBreathAssembly, TheFrameTakesEachFieldFromItsRecordOrItsDefault) {
  Vo2MasterState state;
  state.accept_record(K::ventilatory, ventilatory(1500, 250, 3750));
  state.accept_record(K::environment, environment(4000));
  const auto outcome = state.accept_record(K::gas_exchange, gas(1650, 6000));
  ASSERT_NE(breath(outcome), nullptr);
  // Duration and volume are derived: 60 / 15.0 breaths per minute = 4.0 s, and 2.5 L = 2500 mL.
  // The flows come from 6000 / 6 and 4800 / 6.
  calc::BreathFrame expected;
  expected.breath_count = 1;
  expected.breath_duration_s = 4.0;
  expected.oxygen_pct = 16.5;
  expected.carbon_dioxide_pct = 4.5;
  expected.breath_volume_ml = 2500.0;
  expected.temperature_c = 37.0;
  expected.humidity_pct = 100.0;
  expected.ie_ratio = 1.0;
  // The environment record feeds only the ambient fields. The frame's own temperature and humidity
  // stay at 37.0 and 100.0, whatever the room values are.
  expected.ambient_temperature_c = 21.5;
  expected.ambient_humidity_pct = 40.0;
  expected.ambient_pressure_hpa = 1013.2;
  expected.device_vo2_ml_min = 1000.0;
  expected.device_vco2_ml_min = 800.0;
  expected.device_ve_l_min = 37.5;
  const calc::BreathFrame& got = *breath(outcome);
  EXPECT_EQ(got.breath_count, expected.breath_count);
  EXPECT_DOUBLE_EQ(got.breath_duration_s, expected.breath_duration_s);
  EXPECT_DOUBLE_EQ(got.oxygen_pct, expected.oxygen_pct);
  EXPECT_DOUBLE_EQ(got.carbon_dioxide_pct, expected.carbon_dioxide_pct);
  EXPECT_DOUBLE_EQ(got.breath_volume_ml, expected.breath_volume_ml);
  EXPECT_DOUBLE_EQ(got.ambient_temperature_c, expected.ambient_temperature_c);
  EXPECT_DOUBLE_EQ(got.ambient_humidity_pct, expected.ambient_humidity_pct);
  EXPECT_DOUBLE_EQ(got.ambient_pressure_hpa, expected.ambient_pressure_hpa);
  EXPECT_DOUBLE_EQ(*got.device_vo2_ml_min, *expected.device_vo2_ml_min);
  EXPECT_DOUBLE_EQ(*got.device_vco2_ml_min, *expected.device_vco2_ml_min);
  EXPECT_DOUBLE_EQ(*got.device_ve_l_min, *expected.device_ve_l_min);
  EXPECT_EQ(got.temperature_c, 37.0);
  EXPECT_EQ(got.humidity_pct, 100.0);
  EXPECT_EQ(got.ie_ratio, 1.0);
  // These optional fields have no source in the three records and must stay empty, not be filled
  // with zero.
  EXPECT_FALSE(got.inspired_volume_ml || got.device_rer || got.end_tidal_o2_pct || got.end_tidal_co2_pct);
}

TEST(Vo2MasterBreathAssembly, RepeatsReplaceRejectsRemoveAndStartsDiscard) {
  Vo2MasterState state;
  // A second gas record replaces the first: one breath, with the second's values.
  state.accept_record(K::gas_exchange, gas(1650));
  // The repeated gas record overwrites its slot and does not count as the third record; raw 1700
  // then shows up as 17.0 %.
  state.accept_record(K::gas_exchange, gas(1700));
  state.accept_record(K::ventilatory, ventilatory());
  auto first = state.accept_record(K::environment, environment());
  ASSERT_NE(breath(first), nullptr);
  EXPECT_DOUBLE_EQ(breath(first)->oxygen_pct, 17.0);

  // A rejected environment record after an accepted one: the breath waits.
  state.accept_record(K::environment, environment());
  // A rejected record also clears the slot of its kind. The accepted environment before it is
  // lost, so ventilatory plus gas is still one short and the breath waits for a new environment
  // record.
  EXPECT_EQ(std::get<Vo2MasterRecordError>(state.accept_record(K::environment, environment(10001))),
            Vo2MasterRecordError::environment_range);
  state.accept_record(K::ventilatory, ventilatory());
  EXPECT_TRUE(pending(state.accept_record(K::gas_exchange, gas())));
  auto second = state.accept_record(K::environment, environment());
  ASSERT_NE(breath(second), nullptr);
  // The rejected record didn't use up a number: the count rises only with completed breaths.
  EXPECT_EQ(breath(second)->breath_count, 2u);

  // A start of live mode throws half a breath away; the count goes on.
  state.accept_record(K::ventilatory, ventilatory());
  state.accept_record(K::gas_exchange, gas());
  state.discard_partial_breath();
  // Without the discard, this environment record would complete a breath from the two records sent
  // before it.
  EXPECT_TRUE(pending(state.accept_record(K::environment, environment())));
  state.accept_record(K::ventilatory, ventilatory());
  auto third = state.accept_record(K::gas_exchange, gas());
  ASSERT_NE(breath(third), nullptr);
  EXPECT_EQ(breath(third)->breath_count, 3u);
}

TEST(Vo2MasterBreathAssembly, DroppedRecordsAreCountedByReasonAndStopAtTheLargestCount) {
  Vo2MasterState state;
  // Both gas records fail on range, one because 60000 / 6 reaches 10000 mL/min and one because its
  // O2 is zero, so they share one reason.
  state.accept_record(K::gas_exchange, gas(1650, 60000));
  state.accept_record(K::gas_exchange, gas(0));
  state.accept_record(K::environment, Bytes(9, 0));
  const auto status = state.snapshot();
  // Reasons appear under their names, and the total is the sum over them: 1 + 2 = 3.
  EXPECT_EQ(status.dropped_frames,
            (std::map<std::string, std::uint32_t>{{"environment_length", 1}, {"gas_exchange_range", 2}}));
  EXPECT_EQ(status.dropped_frame_count, 3u);
  EXPECT_TRUE(state.snapshot_event().message.ends_with(" dropped_frames=3"));

  // The counter is set directly to its maximum so that one more drop shows whether it wraps.
  state.dropped_records[Vo2MasterRecordError::ventilatory_length] = 0xffffffffu;
  state.accept_record(K::ventilatory, Bytes(5, 0));
  EXPECT_EQ(state.dropped_records[Vo2MasterRecordError::ventilatory_length], 0xffffffffu);
  // The total must stop at the maximum too: the full counter plus the three earlier drops would
  // overflow 32 bits.
  EXPECT_EQ(state.snapshot().dropped_frame_count, 0xffffffffu);
}

TEST(Vo2MasterMessages, TextsAndSeverities) {
  // Severity follows from the code's range alone, so codes without a text still get one: 18 and 49
  // are fatal, 99 is a warning, 119 is recalibrating and 120 is diagnostic. Texts are compared in
  // full, spelling included, and a code without its own text gives "Error Code: " and the number.
  const std::tuple<std::uint16_t, std::string, MessageSeverity> cases[] = {
      {0, "No Error.", MessageSeverity::fatal},
      {6, "Battery is out of charge, shutting off.", MessageSeverity::fatal},
      {14, "Failed to Communicate with Co2 Sensor. Send unit in for service.", MessageSeverity::fatal},
      {16, "Failed to initalize o2 thermistor adc. Send unit in for service.", MessageSeverity::fatal},
      {17, "Failed to poll o2 thermistor adc after initalization. Send unit in for service.", MessageSeverity::fatal},
      {18, "Error Code: 18", MessageSeverity::fatal},
      {49, "Error Code: 49", MessageSeverity::fatal},
      {50, "No warning.", MessageSeverity::warning},
      {59, "Breathing during ambient calibration. Hold your breath for 5 seconds.", MessageSeverity::warning},
      {64, "Ventilation out of range.", MessageSeverity::warning},
      {99, "Error Code: 99", MessageSeverity::warning},
      {105, "5 minute recalibration.", MessageSeverity::recalibrating},
      {119, "Error Code: 119", MessageSeverity::recalibrating},
      {120, "Error Code: 120", MessageSeverity::diagnostic},
      {131, "Device attempted to enter Record mode before completing calibration.", MessageSeverity::diagnostic},
      {133, "Oxygen sensor reading clipped at its maximum value.", MessageSeverity::diagnostic},
      {65535, "Error Code: 65535", MessageSeverity::diagnostic},
  };
  for (const auto& [code, text, severity] : cases) {
    EXPECT_EQ(vo2master_message_text(code), text) << code;
    EXPECT_EQ(vo2master_message_severity(code), severity) << code;
  }
}

// ---- Command outputs: (state, output) -> (state, event).

struct OutputCase {
  std::string name;
  // Called without a test for empty, so rows that need no preparation pass no_setup and not
  // nullptr.
  std::function<void(Vo2MasterState&)> before;
  std::uint16_t id;
  std::uint16_t value;
  std::optional<std::pair<std::string, std::string>> event;  // kind, message
  // May be nullptr when the event says enough; the loop tests it first, because calling an empty
  // std::function throws.
  std::function<void(const Vo2MasterState&)> check;
};

void no_setup(Vo2MasterState&) {}

TEST(Vo2MasterCommandOutputs, ChangeTheStateAndYieldTheirEvents) {
  // Ids 1 and 2 both carry the device state, and ids 32 and 33 the reporting mode. State and tank
  // status yield an event only when the value changes, but a differing venturi echo is reported
  // again each time. A code outside the size table is kept and shown as "raw" with its number.
  const OutputCase cases[] = {
      {"first state", no_setup, 1, 2, {{"state", "State recording"}},
       [](const Vo2MasterState& s) { EXPECT_EQ(s.snapshot().device_state, "recording"); }},
      {"same state again", [](Vo2MasterState& s) { s.device_state = 2; }, 2, 2, std::nullopt, nullptr},
      {"unknown state", [](Vo2MasterState& s) { s.device_state = 2; }, 2, 9, {{"state", "State unknown_9"}},
       [](const Vo2MasterState& s) { EXPECT_EQ(s.snapshot().device_state, "unknown_9"); }},
      {"venturi echo 1 for large", [](Vo2MasterState& s) { s.expected_venturi = 2; }, 4, 1, std::nullopt,
       [](const Vo2MasterState& s) {
         // A venturi of large is sent to the device as 1, so an echo of 1 agrees with expected
         // code 2, and the raw echo is still stored.
         EXPECT_EQ(s.venturi_echo, 1);
         EXPECT_FALSE(s.snapshot().settings_mismatch);
       }},
      {"venturi echo resting for medium", no_setup, 4, 4, {{"settings", "Device venturi resting differs from app medium"}},
       [](const Vo2MasterState& s) { EXPECT_TRUE(s.snapshot().settings_mismatch); }},
      {"venturi echo differing again", [](Vo2MasterState& s) { s.venturi_echo = 4; }, 4, 4,
       {{"settings", "Device venturi resting differs from app medium"}}, nullptr},
      {"venturi echo out of the table", [](Vo2MasterState& s) { s.expected_venturi = 4; }, 4, 7,
       {{"settings", "Device venturi raw 7 differs from app resting"}}, nullptr},
      {"mask echo out of the table", no_setup, 21, 9, {{"settings", "Device mask raw 9 differs from app medium"}},
       [](const Vo2MasterState& s) { EXPECT_EQ(s.mask_echo, 9); }},
      {"mask echo matching", no_setup, 21, 3, std::nullopt, nullptr},
      {"reporting mode 0", no_setup, 32, 0, {{"settings", "Reporting mode is not OnPerson"}},
       [](const Vo2MasterState& s) {
         // Issues come in a fixed order, with firmware and calibration ahead of settings.
         EXPECT_EQ(s.issues(), (std::vector<std::string>{"firmware_unknown", "calibration_unknown", "settings_mismatch"}));
       }},
      {"reporting mode 1 on id 33", no_setup, 33, 1, std::nullopt,
       [](const Vo2MasterState& s) { EXPECT_EQ(s.reporting_mode_echo, 1); }},
      {"message 0 keeps the last", [](Vo2MasterState& s) { s.last_message = 51; }, 6, 0, {{"fatal", "No Error."}},
       [](const Vo2MasterState& s) { EXPECT_EQ(s.last_message, 51); }},
      {"message 18 is stored", no_setup, 6, 18, {{"fatal", "Error Code: 18"}},
       [](const Vo2MasterState& s) {
         // A code without its own text is stored like any other fatal one, and it adds an issue at
         // the end of the list.
         EXPECT_EQ(s.last_message, 18);
         EXPECT_EQ(s.issues().back(), "fatal_message");
         const auto m = s.snapshot().last_message;
         ASSERT_TRUE(m);
         EXPECT_EQ(m->severity, MessageSeverity::fatal);
         EXPECT_EQ(m->text, "Error Code: 18");
       }},
      {"message 50 not stored", no_setup, 6, 50, {{"warning", "No warning."}},
       [](const Vo2MasterState& s) { EXPECT_FALSE(s.last_message); }},
      {"message 51 stored, no fatal issue", no_setup, 6, 51, {{"warning", "Mask leak detected."}},
       [](const Vo2MasterState& s) {
         // Warnings are remembered as the last message but don't add an issue. Codes 0 and 50,
         // which mean no error and no warning, leave the stored message alone, as do recalibration
         // and diagnostic codes.
         EXPECT_EQ(s.last_message, 51);
         EXPECT_EQ(s.issues(), (std::vector<std::string>{"firmware_unknown", "calibration_unknown"}));
       }},
      {"recalibration not stored", [](Vo2MasterState& s) { s.last_message = 3; }, 6, 105,
       {{"recalibrating", "5 minute recalibration."}}, [](const Vo2MasterState& s) { EXPECT_EQ(s.last_message, 3); }},
      {"diagnostic not stored", no_setup, 6, 131,
       {{"diagnostic", "Device attempted to enter Record mode before completing calibration."}},
       [](const Vo2MasterState& s) { EXPECT_FALSE(s.last_message); }},
      {"tank status first", no_setup, 46, 7, {{"tank_status", "Tank calibration status 7"}},
       [](const Vo2MasterState& s) { EXPECT_EQ(s.snapshot().tank_status, 7); }},
      {"tank status same", [](Vo2MasterState& s) { s.tank_status = 7; }, 46, 7, std::nullopt, nullptr},
      {"ignored id 5", no_setup, 5, 1, std::nullopt, nullptr},
      {"ignored id 12", no_setup, 12, 1, std::nullopt, nullptr},
      {"ignored id 15", no_setup, 15, 1, std::nullopt, nullptr},
      {"ignored id 999", no_setup, 999, 1, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vo2MasterState state;
    c.before(state);
    const auto event = state.apply_command_output(c.id, c.value);
    if (c.event) {
      ASSERT_TRUE(event);
      // The event carries the output's value as its code, not the id it came under.
      EXPECT_EQ(event->code, c.value);
      EXPECT_EQ(event->kind, c.event->first);
      EXPECT_EQ(event->message, c.event->second);
    } else {
      EXPECT_FALSE(event);
    }
    if (c.check) c.check(state);
  }
}

TEST(Vo2MasterCommandOutputs, IgnoredIdsLeaveTheStatusAsItWas) {
  Vo2MasterState state;
  const std::string before = json::to_text(state.snapshot());
  // The value 2 would be visible if one of these ids were taken for a state or an echo. Comparing
  // the serialised status covers its written fields at once.
  for (std::uint16_t id : {0, 3, 5, 7, 12, 15, 20, 31, 34, 45, 47, 0xffff}) state.apply_command_output(id, 2);
  EXPECT_EQ(json::to_text(state.snapshot()), before);
}

ReferenceReading reading(ReferenceKind kind, bool valid) {
  // The figures are picked to show rounding in the event text: 15.9876 becomes 15.99, 4.006
  // becomes 4.01 and 1013.24 becomes 1013.2.
  return ReferenceReading{kind, valid, 15.9876, 4.006, 1013.24, 22.0, 45.0};
}

TEST(Vo2MasterReferences, TankReadingsDecideTheCalibrationAndEveryReadingIsAnEvent) {
  Vo2MasterState state;
  EXPECT_EQ(state.snapshot().calibration_status, CalibrationStatus::unknown);

  const auto tank = state.apply_reference(reading(ReferenceKind::tank, true));
  // The event code is the kind's number from the packed word, 3 for tank and 1 for ambient.
  EXPECT_EQ(tank.code, 3);
  EXPECT_EQ(tank.kind, "calibration");
  EXPECT_EQ(tank.message, "tank calibration valid (O2 15.99 %, CO2 4.01 %, 1013.2 hPa)");
  EXPECT_EQ(state.snapshot().calibration_status, CalibrationStatus::valid);
  EXPECT_EQ(state.issues(), std::vector<std::string>{"firmware_unknown"});

  const auto ambient = state.apply_reference(reading(ReferenceKind::ambient, false));
  EXPECT_EQ(ambient.code, 1);
  EXPECT_EQ(ambient.message, "ambient calibration invalid (O2 15.99 %, CO2 4.01 %, 1013.2 hPa)");
  // An invalid ambient reading is reported as an event but must not undo the valid tank
  // calibration.
  EXPECT_EQ(state.snapshot().calibration_status, CalibrationStatus::valid);

  state.apply_reference(reading(ReferenceKind::tank, false));
  EXPECT_EQ(state.snapshot().calibration_status, CalibrationStatus::invalid);
  EXPECT_EQ(state.issues(), (std::vector<std::string>{"firmware_unknown", "calibration_invalid"}));

  state.apply_reference(reading(ReferenceKind::tank, true));
  // Device state 3 overrides the stored tank result, so a valid calibration reads as calibrating
  // for as long as that state lasts.
  state.device_state = 3;
  EXPECT_EQ(state.snapshot().calibration_status, CalibrationStatus::calibrating);
  EXPECT_EQ(state.issues(), (std::vector<std::string>{"firmware_unknown", "calibration_calibrating"}));
}

TEST(Vo2MasterStatusModel, AFreshStateIsNotReady) {
  const Vo2MasterState state;
  const auto s = state.snapshot();
  EXPECT_FALSE(s.model_number || s.firmware_version || s.firmware_supported || s.device_state);
  // Nothing heard yet counts as an issue in itself, so a new state can't look ready before the
  // device has identified itself and sent a tank reading.
  EXPECT_EQ(s.reference_issues, (std::vector<std::string>{"firmware_unknown", "calibration_unknown"}));
  EXPECT_EQ(s.venturi, "medium");
  EXPECT_EQ(s.mask, "medium");
  EXPECT_EQ(s.venturi_code, 1);
  EXPECT_EQ(s.mask_code, 3);
  EXPECT_FALSE(s.settings_mismatch);
  EXPECT_EQ(s.dropped_frame_count, 0u);
  // The first five entries appear even when nothing is known, while echoes, reporting mode, last
  // message and dropped frames are left out until there is something to show.
  EXPECT_EQ(state.snapshot_event().message,
            "firmware=unknown state=unknown calibration=unknown venturi=medium mask=medium");
}

TEST(Vo2MasterStatusModel, FirmwareTextsAndSupport) {
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> revision;
    std::optional<std::string> text;
    std::optional<bool> supported;
  };
  // Support is judged from the model number alone: revision 2.4.1 without a model leaves it
  // undecided, and "VO2M", which has no leading number, is unsupported. The bytes C2 B7 are the
  // UTF-8 middle dot that joins the two parts when both are present.
  const Case cases[] = {
      {"2.1", "2.4.1", "2.1 \xC2\xB7 fw 2.4.1", true},
      {"2.1", std::nullopt, "2.1", true},
      {std::nullopt, "2.4.1", "fw 2.4.1", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"1.9", "2.4.1", "1.9 \xC2\xB7 fw 2.4.1", false},
      {"VO2M", std::nullopt, "VO2M", false},
  };
  for (const auto& c : cases) {
    Vo2MasterState state;
    state.model_number = c.model;
    state.firmware_revision = c.revision;
    const auto s = state.snapshot();
    EXPECT_EQ(s.firmware_version, c.text);
    EXPECT_EQ(vo2master_status_text(state), c.text);
    EXPECT_EQ(s.firmware_supported, c.supported);
    // Reading the first issue is valid here because no tank reading was applied, so the
    // calibration issue keeps the list from being empty.
    EXPECT_EQ(s.reference_issues.front() == "firmware_unknown", !c.model);
  }
}

TEST(Vo2MasterStatusModel, NewSettingsClearTheEchoesUntilTheDeviceAnswers) {
  Vo2MasterState state;
  state.apply_command_output(4, 4);
  state.apply_command_output(21, 1);
  // With reporting mode 1 in place, the mismatch below can come only from the sizes, 4 against 1
  // and 1 against 3.
  state.reporting_mode_echo = 1;
  EXPECT_TRUE(state.snapshot().settings_mismatch);
  // The new settings equal the old echoes, yet the echoes are cleared: they answered earlier
  // settings and prove nothing about these. The reporting mode isn't part of the settings and
  // stays.
  state.expect_settings(4, 1);
  const auto s = state.snapshot();
  EXPECT_FALSE(s.venturi_echo || s.mask_echo);
  EXPECT_EQ(s.reporting_mode_echo, 1);
  EXPECT_FALSE(s.settings_mismatch);
  EXPECT_EQ(s.venturi, "resting");
  EXPECT_EQ(s.venturi_code, 4);
  EXPECT_EQ(s.mask, "x_small");
  EXPECT_EQ(s.mask_code, 1);

  state.expect_settings(2, 4);  // large: the device is told 1 and shows medium
  EXPECT_EQ(state.snapshot().venturi, "medium");
  EXPECT_EQ(state.snapshot().venturi_code, 1);
  // The expected code keeps the user's choice of large, while the snapshot shows what the device
  // was told.
  EXPECT_EQ(state.expected_venturi, 2);
}

TEST(Vo2MasterStatusModel, TheSnapshotEventListsWhatIsKnown) {
  Vo2MasterState state;
  state.model_number = "2.1";
  state.firmware_revision = "2.4.1";
  // Each call supplies one entry of the message: state 2, venturi 1, mask 3 and reporting mode 1,
  // with the tank reading giving the calibration.
  state.apply_command_output(1, 2);
  state.apply_reference(reading(ReferenceKind::tank, true));
  state.apply_command_output(4, 1);
  state.apply_command_output(21, 3);
  state.apply_command_output(33, 1);
  const AnalyserEvent event = state.snapshot_event();
  EXPECT_FALSE(event.code);
  EXPECT_EQ(event.kind, "snapshot");
  EXPECT_EQ(event.message,
            "firmware=2.1 \xC2\xB7 fw 2.4.1 state=recording calibration=valid venturi=medium mask=medium "
            "device_venturi=medium device_mask=medium reporting_mode=1");
  // Known firmware, a valid tank reading and matching echoes together leave no issue, which is the
  // ready state.
  EXPECT_TRUE(state.issues().empty());

  // The value is wider than a byte and must reach the text whole, as raw_300, while the expected
  // venturi beside it stays medium.
  state.apply_command_output(4, 300);
  state.apply_command_output(21, 12);
  state.apply_command_output(6, 51);
  state.apply_command_output(2, 7);
  EXPECT_EQ(state.snapshot_event().message,
            "firmware=2.1 \xC2\xB7 fw 2.4.1 state=unknown_7 calibration=valid venturi=medium mask=medium "
            "device_venturi=raw_300 device_mask=raw_12 reporting_mode=1 last_message=51");
}

}  // namespace
}  // namespace ventalora::ble
