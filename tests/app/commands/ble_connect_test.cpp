// connect_device and disconnect_device through the dispatcher against
// scripted peripherals: the kinds accepted, the forwarders a connect starts
// (one per sensor, however often it is connected), the time limit of a
// connect that hangs, and the VO2 Master's status forwarder.
#include <chrono>
#include <thread>

#include "app/commands/ble_connect.h"
#include "app/support/live_app_fixture.h"
#include "ble/support/fake_sensors.h"
#include "ble/support/fake_vo2master.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ventalora::testing::LogCapture;

constexpr auto kStrapId = "AA:BB:CC:00:00:10";

class BleConnect : public LiveApp {
 protected:
  // The capture is a reference to a lasting one, so lines from an earlier test may still be in it.
  // Clearing it makes the checks on the first line and on an empty log speak of this test alone.
  BleConnect() { log.clear(); }

  std::string connect_args(std::string_view id, std::string_view type) {
    return nlohmann::json{{"deviceId", id}, {"deviceType", type}}.dump();
  }
  // The device record a successful connect answers (JSON text in a string).
  nlohmann::json connected(std::string_view id, std::string_view type) {
    // The answer is parsed twice: once to get the JSON string, then again to get the record
    // written inside it. A failed connect is recorded by EXPECT and gives a null record, since
    // ASSERT cannot be used in a function that returns a value.
    const Answer a = call("connect_device", connect_args(id, type));
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? nlohmann::json::parse(nlohmann::json::parse(a.text).get<std::string>()) : nlohmann::json();
  }
  // Waits until the strap's forwarders have their streams open.
  void wait_for_streams(const ventalora::testing::FakePeripheral& p, std::size_t n) {
    // The limit is in real time, because the fixture's clock moves only when a test advances it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (p.open_streams() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    // The loop ends at n streams or more, so this equality also catches a stream too many. A
    // failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(p.open_streams(), n);
  }

  // Waits until a call of `op` hangs on the device.
  static void wait_until_hanging(const ventalora::testing::FakePeripheral& p, const std::string& op) {
    // The test must have called hang_next for `op` before it started the command, or this waits
    // out its 10 s and fails.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!p.hanging(op) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(p.hanging(op));
  }

  LogCapture& log = LogCapture::lasting("ventalora_lib");
  // Taken from the base class's central while the members are initialised, so the adapter is there
  // before any test body runs.
  std::shared_ptr<ventalora::testing::FakeAdapter> hci0 = central->add_adapter("hci0");
};

TEST_F(BleConnect, OnlyTheListedTypeTextsAreAccepted) {
  using ble::DeviceType;
  // The match is on exact spelling, not on any mix of cases: "KVX1" is accepted while "CALIBRE" is
  // not. An empty optional stands for a refused text, the empty string included.
  const std::pair<const char*, std::optional<DeviceType>> cases[] = {
      {"calibre", DeviceType::Calibre},     {"Calibre", DeviceType::Calibre},         {"vo2master", DeviceType::Vo2Master},
      {"Vo2Master", DeviceType::Vo2Master}, {"kvx1", DeviceType::Kvx1},               {"Kvx1", DeviceType::Kvx1},
      {"KVX1", DeviceType::Kvx1},           {"HeartRate", DeviceType::HeartRate},     {"heart_rate", DeviceType::HeartRate},
      {"CyclingPower", DeviceType::CyclingPower}, {"cycling_power", DeviceType::CyclingPower},
      {"CALIBRE", std::nullopt},            {"KVX-1", std::nullopt},                  {"heartrate", std::nullopt},
      {"Heart_Rate", std::nullopt},         {"vo2-master", std::nullopt},             {"", std::nullopt},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(app::connect_device_kind(text), kind) << text;

  const Answer a = call("connect_device", connect_args(kStrapId, "heartrate"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Unknown device type: heartrate");
  EXPECT_TRUE(log.texts().empty());  // refused before anything is logged
  // The fake central was not asked for anything either, so the type is checked before Bluetooth is
  // used.
  EXPECT_TRUE(central->calls().empty());
}

TEST_F(BleConnect, AStrapIsConnectedAndItsForwarderEmitsEveryMeasurementOnce) {
  auto strap = ventalora::testing::add_fake_strap(*hci0, kStrapId, "HRM 1");
  // Connecting with "heart_rate" must still answer and log "HeartRate": the text the page sends is
  // turned into a kind and written back in one spelling.
  const auto info = connected(kStrapId, "heart_rate");
  EXPECT_EQ(info["name"], "HRM 1");
  EXPECT_EQ(info["deviceType"], "HeartRate");
  EXPECT_EQ(info["connected"], true);
  const auto texts = log.texts();
  EXPECT_EQ(texts.front(), "Connecting to device AA:BB:CC:00:00:10 (type: HeartRate)...");
  EXPECT_EQ(texts.back(), "Connected to: HRM 1");
  // The first forwarder has to be streaming before the second connect, or that connect would have
  // no running forwarder to replace.
  wait_for_streams(*strap, 1);

  // Connected again: the first link and its forwarder are gone, one
  // forwarder streams the strap.
  connected(kStrapId, "HeartRate");
  wait_for_streams(*strap, 1);
  strap->notify(ble::uuids::kHeartRateMeasurement, ventalora::testing::heart_rate_bytes(131));
  ASSERT_TRUE(sink->wait_for("hr-data", 1));
  // A forwarder left over from the first connect would emit the same measurement again. This pause
  // gives it time to do so before the exact comparison below, which allows one event.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sink->named("hr-data"),
            (std::vector<Event>{{"hr-data", R"({"heartRateBpm":131,"contactDetected":true,"rrIntervalsMs":[]})"}}));
  EXPECT_EQ(nlohmann::json::parse(ok("get_device_status").get<std::string>())["hrConnected"], true);
}

TEST_F(BleConnect, AConnectThatHangsEndsAtItsTimeLimitAndLeavesNothingConnected) {
  auto strap = ventalora::testing::add_fake_strap(*hci0, kStrapId, "HRM 1");
  // The hang is set before the command starts, so that discovery is sure to run into it.
  strap->hang_next("discover_services");
  CallRecorder rec;
  app::invoke_handler(ctx, "connect_device", connect_args(kStrapId, "HeartRate"), rec.responder());
  wait_until_hanging(*strap, "discover_services");
  // The limit has to be waiting on the clock before the clock is moved; one that started later
  // would count from the later time.
  ASSERT_TRUE(clock->wait_for_sleepers(1));  // the time limit
  // With the 30 s named in the answer, this stops at 29.999 s, where nothing may be answered yet.
  // The last millisecond then brings the timeout.
  clock->advance(app::kConnectTimeLimit - 1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(rec.answers().empty());
  clock->advance(1ms);
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "Connecting to AA:BB:CC:00:00:10 timed out after 30 s");

  // The abandoned connect let go of the link and of the manager.
  const auto gone = std::chrono::steady_clock::now() + 10s;
  while (strap->connected() && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(1ms);
  // The link may be let go a little after the answer arrives, which is why the loop above polls
  // before this check.
  EXPECT_FALSE(strap->connected());
  // The status command needs the manager, so getting an answer at all shows that the abandoned
  // connect no longer holds it.
  const auto status = nlohmann::json::parse(ok("get_device_status").get<std::string>());
  EXPECT_EQ(status["hrConnected"], false);
  // And the next connect runs in full.
  EXPECT_EQ(connected(kStrapId, "HeartRate")["name"], "HRM 1");
}

TEST_F(BleConnect, AnUnknownOrVanishingDeviceAnswersTheStepsTextAndNothingStaysConnected) {
  // The type is valid and only the id is unknown, so the failure comes from looking the device up.
  const Answer unknown = call("connect_device", connect_args("AA:BB:CC:00:00:99", "CyclingPower"));
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Device AA:BB:CC:00:00:99 not found");

  // The strap goes out of range while its services are being discovered.
  auto strap = ventalora::testing::add_fake_strap(*hci0, kStrapId, "HRM 1");
  strap->hang_next("discover_services");
  CallRecorder rec;
  app::invoke_handler(ctx, "connect_device", connect_args(kStrapId, "HeartRate"), rec.responder());
  wait_until_hanging(*strap, "discover_services");
  // The link is dropped while discovery still hangs, and only then is discovery released. The
  // other way round, discovery could finish before the drop and the connect would get past this
  // step.
  strap->drop_connection();
  strap->release("discover_services");
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "Failed to discover services: Not connected");
  EXPECT_FALSE(strap->connected());
  EXPECT_EQ(nlohmann::json::parse(ok("get_device_status").get<std::string>())["hrConnected"], false);
}

TEST_F(BleConnect, AVo2MasterGetsTheStoredSizesAndAStatusForwarderUntilItIsDisconnected) {
  auto device = ventalora::testing::add_fake_vo2master(*hci0);
  // The sizes are stored before the connect, which has to find them there to report them in its
  // first status.
  ASSERT_TRUE(store().set_app_states({{"vo2master.venturi", "resting"}, {"vo2master.mask", "petite"}}));
  CallRecorder rec;
  // Started without waiting for the answer, since the connect gets through its pauses only as the
  // test moves the clock: 9 times 200 ms is 1.8 s, well inside the connect's time limit.
  app::invoke_handler(ctx, "connect_device", connect_args(ventalora::testing::kVo2MasterId, "vo2master"),
                      rec.responder());
  // Nine connection commands, each followed by 200 ms.
  for (int i = 0; i < 9; ++i) tick(200ms, 2);
  const auto answers = rec.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].ok) << answers[0].text;
  EXPECT_EQ(ventalora::testing::vo2master_command_writes(*device).front(), (std::vector<std::uint8_t>{3, 0, 4, 0}));
  ASSERT_TRUE(sink->wait_for("vo2master-status", 1));
  const auto status = nlohmann::json::parse(sink->named("vo2master-status").front().payload);
  EXPECT_EQ(status["venturi"], "resting");
  EXPECT_EQ(status["mask"], "petite");

  ASSERT_EQ(ok("disconnect_device", R"({"deviceId":"C0:FF:EE:00:00:02"})"), nullptr);
  EXPECT_FALSE(device->connected());
  // Disconnecting brings one more status event, whose payload "null" tells the page that there is
  // no status left to show.
  ASSERT_TRUE(sink->wait_for("vo2master-status", 2));
  EXPECT_EQ(sink->named("vo2master-status").back().payload, "null");
}

}  // namespace
}  // namespace ventalora::test
