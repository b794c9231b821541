/*
 * Checks the diagnostic report that the manager writes about its power device, and the two helpers
 * that turn property bits and UUIDs into words. A test that wants a report places a sensor backed
 * by a fake peripheral, overwrites manager.power_stats->stats, then runs the report through
 * diagnose(). The stats must be in place before that call, because the stream and cause sections
 * are drawn from them. The GATT section comes from the peripheral instead, so it stays empty until
 * the fake has been connected and its services discovered.
 */
#include "ble/sensors/power_diagnostic.h"

#include <gtest/gtest.h>

#include <string>

#include "ble/manager/manager.h"
#include "ble/sensors/sensor_stream.h"
#include "ble/support/run_here.h"
#include "ble/support/sensor_world.h"

namespace ventalora::ble {
namespace {

using testing::FakePeripheral;

// Compared as a whole, so spacing, blank lines and the final newline all count. Name, ID and RSSI
// come from add_meter(), the GATT lines from the subscribed peripheral, the counters from
// streaming_well(). The cadence is a dash because streaming_well() leaves it unset.
constexpr const char* kWorkedExample = R"(=== Power device diagnostic ===
Name:        Example PM
ID:          example-device-id
RSSI:        Some(-67) dBm
FTMS flag:   false
Connected:   Ok(true)
Power source chosen at connect: Some(CyclingPower)

--- GATT (discovered) ---
service 00001818-0000-1000-8000-00805f9b34fb Cycling Power Service
  char 00002a63-0000-1000-8000-00805f9b34fb [NOTIFY] Cycling Power Measurement  <-- subscribed

--- Live stream ---
Stream task started: true
Subscribed UUID:     Some(00002a63-0000-1000-8000-00805f9b34fb)
Notifs (any char):   120
Notifs (target):     120
Last frame:          20 00 c8 00 0a 00 00 04
Last decoded:        200 W, cadence —
Last parse:          OK

--- Likely cause ---
Data is flowing, parsing succeeds and power is non-zero. If the UI still shows nothing, the gap is downstream of the parser (event emit / binding).
)";

// The device info is the same for every caller, even where the fake peripheral has another id.
// Passing nullopt as the source makes the report print None for it.
void add_meter(BleManager& manager, std::shared_ptr<FakePeripheral> peripheral,
               std::optional<PowerSource> source = PowerSource::CyclingPower) {
  manager.place_sensor({
      DeviceInfo{.id = "example-device-id", .name = "Example PM", .device_type = DeviceType::CyclingPower,
                 .rssi = -67},
      nullptr, std::move(peripheral), source});
}

// A state in which none of the failure rules applies, so the report ends at its last cause. Tests
// spoil one field at a time from here. Frame and watts are set by hand and must agree: c8 00 is
// 0x00C8, 200 W.
PowerStreamStats streaming_well() {
  return {.last_frame = "20 00 c8 00 0a 00 00 04",
          .notifs_any = 120,
          .notifs_target = 120,
          .last_power_w = 200,
          .stream_started = true,
          .subscribed_uuid = uuids::kCyclingPowerMeasurement,
          .last_parse_ok = true};
}

// A failed report is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The caller then gets an empty string, and its own checks run on that.
std::string diagnose(BleManager& manager) {
  auto text = testing::run_here(manager.power_diagnostic());
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

// The text after "--- Likely cause ---".
std::string cause_of(const std::string& text) {
  // The text must contain this heading. The result runs to the end of the report and keeps the
  // final newline, which the one-line check below counts.
  const std::string heading = "--- Likely cause ---\n";
  return text.substr(text.find(heading) + heading.size());
}

TEST(PowerDiagnostic, MatchesTheWorkedExampleByteForByte) {
  BleManager manager;
  add_meter(manager, testing::subscribed_peripheral("example-device-id", uuids::kCyclingPowerService,
                                                    {uuids::kCyclingPowerMeasurement}));
  manager.power_stats->stats = streaming_well();
  EXPECT_EQ(diagnose(manager), kWorkedExample);
}

TEST(PowerDiagnostic, WithoutAPowerDeviceFails) {
  BleManager manager;
  // The sensor map is not empty here, so the error shows that a sensor of another type does not
  // count as a power device.
  manager.place_sensor({DeviceInfo{.id = "hr", .name = "Strap", .device_type = DeviceType::HeartRate}});
  EXPECT_EQ(testing::run_here(manager.power_diagnostic()).error(), "No power device connected.");
}

TEST(PowerDiagnostic, PicksTheFirstRuleThatHolds) {
  struct Case {
    const char* name;
    void (*change)(PowerStreamStats&);
    std::uint8_t subscribed_properties;
    std::string starts;
  };
  // Listed in the order the rules are tried. Each case spoils only what its rule looks at, so the
  // healthy counters in the first one show that "not started" wins over them. With both counters
  // at zero the "different characteristic" rule would fit too, so the check for no notifications
  // at all has to come first.
  const Case cases[] = {
      {"not started, whatever the counters", [](PowerStreamStats& s) { s.stream_started = false; }, props::kNotify,
       "Power stream not started yet."},
      {"subscribed without NOTIFY", [](PowerStreamStats&) {}, props::kRead,
       "The subscribed characteristic does NOT advertise the NOTIFY property."},
      {"no notification at all", [](PowerStreamStats& s) { s.notifs_any = s.notifs_target = 0; }, props::kNotify,
       "Subscribed, but zero notifications on any characteristic."},
      {"only other characteristics", [](PowerStreamStats& s) { s.notifs_target = 0; }, props::kNotify,
       "Notifications ARE arriving, but on a different characteristic"},
      {"last frame failed", [](PowerStreamStats& s) { s.last_parse_ok = false; }, props::kNotify,
       "Bytes are arriving on the right characteristic but PARSING fails"},
      {"zero watts", [](PowerStreamStats& s) { s.last_power_w = 0; }, props::kNotify,
       "Data flows and parses, but the trainer reports 0 W."},
      {"all well", [](PowerStreamStats&) {}, props::kNotify, "Data is flowing, parsing succeeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BleManager manager;
    add_meter(manager, testing::subscribed_peripheral("pm", uuids::kCyclingPowerService,
                                                      {uuids::kCyclingPowerMeasurement}, c.subscribed_properties));
    manager.power_stats->stats = streaming_well();
    c.change(manager.power_stats->stats);
    const std::string cause = cause_of(diagnose(manager));
    EXPECT_TRUE(cause.starts_with(c.starts)) << cause;
    // The cause is a single line, and nothing follows it in the report.
    EXPECT_EQ(std::count(cause.begin(), cause.end(), '\n'), 1);
  }
}

TEST(PowerDiagnostic, ShowsAFailedParseAZeroWattTrainerAndALostDevice) {
  BleManager manager;
  // With no connection made, the fake answers false for the link and has no services to list.
  add_meter(manager, std::make_shared<FakePeripheral>("pm"), std::nullopt);  // never connected
  // No frame and no power are set: the frame shows as a dash, and the "Last decoded" line is left
  // out altogether, so "Last parse" follows directly.
  manager.power_stats->stats = {.last_parse_error = "Cycling power data too short: 3 bytes (need at least 4)",
                                .notifs_any = 1,
                                .notifs_target = 1,
                                .stream_started = true,
                                .last_parse_ok = false};
  std::string text = diagnose(manager);
  EXPECT_NE(text.find("Connected:   Ok(false)\nPower source chosen at connect: None\n\n--- GATT (discovered) ---\n"
                      "(no services discovered — connection may have dropped)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Last frame:          —\n"
                      "Last parse:          FAILED — Cycling power data too short: 3 bytes (need at least 4)\n"),
            std::string::npos)
      << text;

  // Assigning the whole struct also clears the earlier parse error and leaves the subscribed UUID
  // unset. Zero watts is a decoded value and is printed, unlike a missing one.
  manager.power_stats->stats = {.notifs_any = 5, .notifs_target = 5, .last_power_w = 0, .stream_started = true,
                                .last_parse_ok = true};
  manager.power_stats->stats.last_cadence_rpm = 85.0;
  text = diagnose(manager);
  EXPECT_NE(text.find("Last decoded:        0 W, cadence 85 rpm\nLast parse:          OK\n"), std::string::npos);
  EXPECT_NE(text.find("Subscribed UUID:     None\n"), std::string::npos);

  // The map holds only the meter, and add_meter() gave it a FakePeripheral, which is what makes
  // begin() and the cast valid.
  FakePeripheral& meter = static_cast<FakePeripheral&>(*manager.sensors().begin()->second.peripheral);
  // An error from the link query goes into the Connected line; the report itself still succeeds.
  meter.fail_always("is_connected", "org.bluez.Error.Failed");
  EXPECT_NE(diagnose(manager).find("Connected:   Err(org.bluez.Error.Failed)\n"), std::string::npos);
}

TEST(PowerDiagnostic, ListsServicesAndCharacteristicsInUuidOrder) {
  BleManager manager;
  auto trainer = std::make_shared<FakePeripheral>("trainer");
  const Uuid vendor = *Uuid::parse("a026e005-0a7d-4ab3-97fa-f1500f9feb8b");
  // Added in an order that differs from the expected one: 1818 comes before 1826, and the vendor
  // service comes last.
  trainer->add_characteristic(uuids::kFitnessMachineService, uuids::kIndoorBikeData, props::kNotify);
  trainer->add_characteristic(uuids::kFitnessMachineService, Uuid::sig(0x2AD9),
                              props::kWrite | props::kIndicate);
  // One UUID serves as both service and characteristic. It has no standard name, so its lines end
  // in a space, and broadcast has no word, so the brackets hold a dash.
  trainer->add_characteristic(vendor, vendor, props::kBroadcast);
  trainer->add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerMeasurement, props::kNotify);
  // Discovery has to finish before the report runs, or the GATT section would have nothing to
  // list.
  runtime::testing::Loop loop;
  (void)loop.settle(loop.start([&]() -> boost::asio::awaitable<void> {
    (void)co_await trainer->connect();
    (void)co_await trainer->discover_services();
  }));
  add_meter(manager, trainer, PowerSource::FtmsIndoorBike);
  // Both measurements can notify, but only the one whose UUID is stored here gets the "subscribed"
  // mark.
  manager.power_stats->stats = {.stream_started = true, .subscribed_uuid = uuids::kIndoorBikeData};
  const std::string text = diagnose(manager);
  EXPECT_NE(text.find("--- GATT (discovered) ---\n"
                      "service 00001818-0000-1000-8000-00805f9b34fb Cycling Power Service\n"
                      "  char 00002a63-0000-1000-8000-00805f9b34fb [NOTIFY] Cycling Power Measurement\n"
                      "service 00001826-0000-1000-8000-00805f9b34fb Fitness Machine Service (FTMS)\n"
                      "  char 00002ad2-0000-1000-8000-00805f9b34fb [NOTIFY] Indoor Bike Data  <-- subscribed\n"
                      "  char 00002ad9-0000-1000-8000-00805f9b34fb [WRITE INDICATE] Fitness Machine Control Point\n"
                      "service a026e005-0a7d-4ab3-97fa-f1500f9feb8b \n"
                      "  char a026e005-0a7d-4ab3-97fa-f1500f9feb8b [—] \n\n"),
            std::string::npos)
      << text;
}

TEST(PowerDiagnostic, PropertyWordsKeepTheirOrder) {
  // The words do not follow bit order: in 0x3E, WRITE (0x08) is printed before WRITE_NR (0x04).
  // Bits without a word are dropped, and if none is left, as with 0xC1, the result is a dash.
  const std::pair<std::uint8_t, std::string> cases[] = {
      {props::kRead | props::kWrite | props::kNotify, "READ WRITE NOTIFY"},
      {0x3E, "READ WRITE WRITE_NR NOTIFY INDICATE"},
      {props::kBroadcast, "—"},
      {0xC1, "—"},
      {props::kIndicate | props::kWriteWithoutResponse, "WRITE_NR INDICATE"},
  };
  for (const auto& [bits, words] : cases) EXPECT_EQ(characteristic_property_names(bits), words);
}

TEST(PowerDiagnostic, NamesOnlyTheStandardUuidsOfThePowerPath) {
  EXPECT_EQ(standard_uuid_name(Uuid::sig(0x2AD8)), "Supported Power Range");
  EXPECT_EQ(standard_uuid_name(Uuid::sig(0x180F)), "Battery Service");
  // A standard UUID too, the Heart Rate Measurement, but outside the power path, so it gets an
  // empty name.
  EXPECT_EQ(standard_uuid_name(Uuid::sig(0x2A37)), "");
  // Starts as a UUID that has a name. One flipped bit is enough to lose it, so the whole 128 bits
  // must match, not just the short number.
  Uuid near = Uuid::sig(0x2A63);
  near.bytes[15] ^= 1;  // not the SIG base
  EXPECT_EQ(standard_uuid_name(near), "");
}

}  // namespace
}  // namespace ventalora::ble
