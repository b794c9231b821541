/*
 * Pins the texts that device records and enumerators turn into, comparing whole JSON strings so
 * that key names, key order and number formatting all count. Most records are built twice, once
 * filled in and once with defaults, to show that an absent optional is written as null and its key
 * is kept. The records are filled by position or member by member, passed to to_text and compared,
 * with no state shared between tests. A member that is added, moved or renamed therefore has to be
 * changed in the initialiser and in the expected text together.
 */
#include <limits>

#include <gtest/gtest.h>

#include "ble/driver/calibration_result.h"
#include "ble/driver/device_info.h"
#include "ble/kvx1/kvx1_status.h"
#include "ble/vo2master/vo2master_status.h"

namespace {

using namespace ventalora::ble;
using ventalora::json::to_text;

// The two arrays run in parallel, so each name must sit at the index of its enumerator.
TEST(DeviceTypeNames, RoundTripAndAnalyserKinds) {
  const DeviceType all[] = {DeviceType::Calibre, DeviceType::Vo2Master, DeviceType::Kvx1, DeviceType::CyclingPower,
                            DeviceType::HeartRate};
  const char* names[] = {"Calibre", "Vo2Master", "Kvx1", "CyclingPower", "HeartRate"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(device_type_name(all[i]), names[i]);
    EXPECT_EQ(parse_device_type(names[i]), all[i]);
    // The three analysers come first in the array, which is what lets i < 3 stand for the expected
    // answer. A new type must be placed with that in mind.
    EXPECT_EQ(is_analyser(all[i]), i < 3);
  }
  // Parsing needs the exact spelling: a different case or a trailing space gives no type, not a
  // near match.
  EXPECT_EQ(parse_device_type("calibre"), std::nullopt);
  EXPECT_EQ(parse_device_type("HeartRate "), std::nullopt);
}

TEST(DeviceInfoJson, FullAndAbsent) {
  // The quotes inside the name check string escaping; they must appear as \" in the output.
  DeviceInfo full{"AA:BB", "KVX-1 \"A\"", DeviceType::Kvx1, -70, true, 88, "1.2.3", "SN1", true};
  EXPECT_EQ(to_text(full),
            R"({"id":"AA:BB","name":"KVX-1 \"A\"","deviceType":"Kvx1","rssi":-70,"connected":true,"battery":88,)"
            R"("firmwareVersion":"1.2.3","serialNumber":"SN1","hasFtms":true})");
  // Only the first three members are given. The rest fall back to their defaults, which the
  // expected text shows as null for optionals and false for flags.
  DeviceInfo bare{"x", "Strap", DeviceType::HeartRate};
  EXPECT_EQ(to_text(bare),
            R"({"id":"x","name":"Strap","deviceType":"HeartRate","rssi":null,"connected":false,"battery":null,)"
            R"("firmwareVersion":null,"serialNumber":null,"hasFtms":false})");
  EXPECT_EQ(to_text(std::vector<DeviceInfo>{}), "[]");
  // Looking at the first character is enough to show that a non-empty list is also written as an
  // array; the element format is pinned above.
  EXPECT_EQ(to_text(std::vector<DeviceInfo>{bare, bare}).front(), '[');
}

TEST(DeviceStatusJson, FullAndAbsent) {
  DeviceStatus full{true, DeviceType::Vo2Master, true, false, "VM-9", 100};
  EXPECT_EQ(to_text(full),
            R"({"spiroConnected":true,"spiroDeviceType":"Vo2Master","hrConnected":true,"powerConnected":false,)"
            R"("spiroSerial":"VM-9","battery":100})");
  // With no analyser connected, its type is null and not the name of some default enumerator.
  EXPECT_EQ(to_text(DeviceStatus{}),
            R"({"spiroConnected":false,"spiroDeviceType":null,"hrConnected":false,"powerConnected":false,)"
            R"("spiroSerial":null,"battery":null})");
}

TEST(CalibrationResultJson, FullAndAbsent) {
  // The three offsets go by position: O2, CO2, then flow. Whole values keep a decimal point, so
  // 12.0 is not shortened to 12.
  CalibrationResult ok{true, "2024-05-01T09:30:00+00:00", 0.25, -0.5, 12.0, std::nullopt};
  EXPECT_EQ(to_text(ok),
            R"({"success":true,"timestamp":"2024-05-01T09:30:00+00:00","o2Offset":0.25,"co2Offset":-0.5,)"
            R"("flowOffset":12.0,"error":null})");
  // JSON has no NaN, so a NaN offset is written as null, just like the absent ones beside it.
  CalibrationResult failed{false, "t", std::nullopt, std::numeric_limits<double>::quiet_NaN(), std::nullopt,
                           "Timed out"};
  EXPECT_EQ(to_text(failed),
            R"({"success":false,"timestamp":"t","o2Offset":null,"co2Offset":null,"flowOffset":null,"error":"Timed out"})");
}

TEST(Kvx1SensorStatusJson, FullAndAbsent) {
  // The flag bytes are written as decimal numbers, 0x81 as 129 and 0x0F as 15. The largest 16-bit
  // value, 65535, is passed on as an ordinary number and not turned into null.
  EXPECT_EQ(to_text(Kvx1SensorStatus{100, 0x81, 3, 0x0F, 65535, -250, 2}),
            R"({"warmupPct":100,"flags":129,"fwState":3,"calStateBits":15,"secSinceFrc":65535,)"
            R"("o2DriftMpct":-250,"breathMode":2})");
  // Only the seconds since FRC and the breath mode can be absent; the other members start at zero,
  // so a zero there does not tell whether a reading has arrived.
  EXPECT_EQ(to_text(Kvx1SensorStatus{}),
            R"({"warmupPct":0,"flags":0,"fwState":0,"calStateBits":0,"secSinceFrc":null,"o2DriftMpct":0,"breathMode":null})");
}

TEST(Vo2MasterStatusJson, Full) {
  Vo2MasterStatus s;
  s.model_number = "VM Pro";
  s.firmware_revision = "r5";
  s.firmware_version = "5.1.0";
  s.firmware_supported = true;
  s.device_state = "measuring";
  s.calibration_status = CalibrationStatus::valid;
  s.tank_status = 2;
  // The values go by position: kind, validity, O2, CO2, pressure, temperature, humidity.
  s.tank_calibration = ReferenceReading{ReferenceKind::tank, true, 16.0, 4.0, 1013.0, 22.5, 40.0};
  s.last_message = Vo2MasterMessage{17, MessageSeverity::diagnostic, "Breathe"};
  s.venturi = "extra_large";
  s.mask = "x_small";
  s.venturi_code = 3;
  s.mask_code = 1;
  s.venturi_echo = 3;
  // The echo differs from the mask code 1 set above, and the mismatch flag is set by hand to go
  // with it.
  s.mask_echo = 2;
  s.reporting_mode_echo = 1;
  s.settings_mismatch = true;
  s.reference_issues = {"settings_mismatch", "low_flow"};
  // The reasons are given out of order on purpose. They come out sorted by byte value: "Bad" (B is
  // 0x42), "_x" (_ is 0x5F), "crc" (c is 0x63).
  s.dropped_frames = {{"crc", 2}, {"Bad", 1}, {"_x", 4}};
  // The total is a member of its own, set here to match the map: 2 + 1 + 4 = 7.
  s.dropped_frame_count = 7;
  EXPECT_EQ(to_text(s),
            R"({"modelNumber":"VM Pro","firmwareRevision":"r5","firmwareVersion":"5.1.0","firmwareSupported":true,)"
            R"("deviceState":"measuring","calibrationStatus":"valid","tankStatus":2,)"
            R"("tankCalibration":{"kind":"tank","isValid":true,"o2Pct":16.0,"co2Pct":4.0,"pressureHpa":1013.0,)"
            R"("temperatureC":22.5,"humidityPct":40.0},)"
            R"("lastMessage":{"code":17,"severity":"diagnostic","text":"Breathe"},)"
            R"("venturi":"extra_large","mask":"x_small","venturiCode":3,"maskCode":1,"venturiEcho":3,"maskEcho":2,)"
            R"("reportingModeEcho":1,"settingsMismatch":true,"referenceIssues":["settings_mismatch","low_flow"],)"
            R"("droppedFrames":{"Bad":1,"_x":4,"crc":2},"droppedFrameCount":7})");
}

TEST(Vo2MasterStatusJson, NothingKnownYet) {
  // The defaults are not all null: the calibration status starts as "unknown", and venturi and
  // mask both start as "medium". The same word has different codes, 1 for the venturi and 3 for
  // the mask.
  EXPECT_EQ(to_text(Vo2MasterStatus{}),
            R"({"modelNumber":null,"firmwareRevision":null,"firmwareVersion":null,"firmwareSupported":null,)"
            R"("deviceState":null,"calibrationStatus":"unknown","tankStatus":null,"tankCalibration":null,)"
            R"("lastMessage":null,"venturi":"medium","mask":"medium","venturiCode":1,"maskCode":3,)"
            R"("venturiEcho":null,"maskEcho":null,"reportingModeEcho":null,"settingsMismatch":false,)"
            R"("referenceIssues":[],"droppedFrames":{},"droppedFrameCount":0})");
  // An absent status as a whole is a bare null, not an object full of nulls.
  EXPECT_EQ(to_text(std::optional<Vo2MasterStatus>{}), "null");
}

// These are the spellings that the JSON texts above do not show; "diagnostic", "valid", "unknown"
// and "tank" are checked there.
TEST(Vo2MasterEnumNames, EveryEnumeratorHasItsText) {
  EXPECT_EQ(severity_name(MessageSeverity::fatal), "fatal");
  EXPECT_EQ(severity_name(MessageSeverity::warning), "warning");
  EXPECT_EQ(severity_name(MessageSeverity::recalibrating), "recalibrating");
  EXPECT_EQ(calibration_status_name(CalibrationStatus::calibrating), "calibrating");
  EXPECT_EQ(calibration_status_name(CalibrationStatus::invalid), "invalid");
  EXPECT_EQ(reference_kind_name(ReferenceKind::ambient), "ambient");
  EXPECT_EQ(reference_kind_name(ReferenceKind::scrubber), "scrubber");
  EXPECT_EQ(reference_kind_name(ReferenceKind::none), "none");
}

}  // namespace
