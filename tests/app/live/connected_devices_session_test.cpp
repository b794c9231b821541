// Every analyser kind connected from the device screen (connect_device),
// with a heart-rate strap and a power meter, breathing through the real
// drivers and pipeline into a recording: the stored readings carry heart
// rate, power and cadence (each notification reaches the page once), the
// session row names the devices, and disconnecting the analyser ends the
// preview's breath stream.
#include <chrono>
#include <functional>
#include <thread>

#include "app/support/live_app_fixture.h"
#include "ble/support/fake_analysers.h"
#include "ble/support/fake_sensors.h"
#include "ble/support/fake_vo2master.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ventalora::testing::FakePeripheral;

constexpr auto kStrapId = "AA:BB:CC:00:00:10";
constexpr auto kPowerId = "AA:BB:CC:00:00:20";

struct AnalyserCase {
  const char* type;  // as the device screen passes it
  std::string id;
  std::function<std::shared_ptr<FakePeripheral>(ventalora::testing::FakeAdapter&)> add;
  std::function<void(FakePeripheral&, std::uint16_t n)> breathe;
  std::string name, kind, model;
};

const AnalyserCase kAnalysers[] = {
    {"kvx1", "AA:BB:CC:00:00:42",
     [](auto& a) {
       auto p = a.add_peripheral("AA:BB:CC:00:00:42", {"KVX1-0042", {}, {}, -58});
       ventalora::testing::add_kvx1_gatt(*p);
       return p;
     },
     [](auto& p, std::uint16_t n) { p.notify(ble::kvx1::kBreath, ventalora::testing::kvx1_breath_bytes({.n = n})); },
     "KVX1-0042", "Kvx1", "kvx1"},
    {"calibre", "AA:BB:CC:00:00:C1",
     [](auto& a) {
       auto p = a.add_peripheral("AA:BB:CC:00:00:C1", {"CALIBRE-1234", {}, {}, -64});
       ventalora::testing::add_calibre_gatt(*p);
       return p;
     },
     [](auto& p, std::uint16_t n) {
       p.notify(ble::calibre::kBreath,
                ventalora::testing::calibre_breath_bytes(ventalora::testing::CalibreBreath::resting(n)));
     },
     "CALIBRE-1234", "Calibre", "calibre"},
    {"vo2master", ventalora::testing::kVo2MasterId,
     [](auto& a) { return ventalora::testing::add_fake_vo2master(a); },
     [](auto& p, std::uint16_t) { ventalora::testing::notify_breath(p); }, "VO2 Master 0815", "Vo2Master",
     "device-trusted"},
};

class ConnectedDevicesSession : public LiveApp, public ::testing::WithParamInterface<AnalyserCase> {
 protected:
  ConnectedDevicesSession() {
    // The fake Calibre takes any passcode; this build may have none.
    ctx.state->ble_manager->lock_blocking()->analyser_settings.calibre_passcode =
        ble::parse_calibre_passcode("12345678");
  }

  // Calls a command, moving the clock on while it waits on it (beyond the
  // `idle` sleepers that wait all along).
  Answer call_driving(std::string_view name, std::string args, std::size_t idle = 0) {
    CallRecorder rec;
    app::invoke_handler(ctx, name, std::move(args), rec.responder());
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (rec.answers().empty() && std::chrono::steady_clock::now() < give_up) {
      if (clock->sleepers() > idle) clock->advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    auto answers = rec.wait_for(1);
    return answers.empty() ? Answer{false, "no answer"} : answers.front();
  }
  void connect(const std::string& id, std::string_view type) {
    const Answer a = call_driving("connect_device", nlohmann::json{{"deviceId", id}, {"deviceType", type}}.dump(), 1);
    ASSERT_TRUE(a.ok) << a.text;
  }
  // Waits until `n` events of the name have arrived.
  void wait_for(std::string_view name, std::size_t n) { ASSERT_TRUE(sink->wait_for(name, n)) << name << " " << n; }

  std::shared_ptr<ventalora::testing::FakeAdapter> hci0 = central->add_adapter("hci0");
};

TEST_P(ConnectedDevicesSession, BreathsHeartRateAndPowerReachTheStoredReadings) {
  const AnalyserCase& c = GetParam();
  add_active_person();
  auto analyser = c.add(*hci0);
  auto strap = ventalora::testing::add_fake_strap(*hci0, kStrapId, "HRM 1");
  auto power = ventalora::testing::add_fake_power_meter(*hci0, kPowerId, "Crank");
  connect(c.id, c.type);
  connect(kStrapId, "HeartRate");
  connect(kPowerId, "CyclingPower");

  const Answer started = call_driving("start_preview_session", R"({"recordRaw":false})");
  ASSERT_TRUE(started.ok) << started.text;
  const auto session_id = ok("begin_recording", R"({"activityType":"cycling"})").get<std::string>();

  // Each sensor streams once, from its connect on: the page shows and the
  // readings store the same values.
  constexpr std::uint16_t kBreaths = 4;
  for (std::uint16_t n = 1; n <= kBreaths; ++n) {
    clock->advance(3s);
    ASSERT_TRUE(strap->notify(ble::uuids::kHeartRateMeasurement, ventalora::testing::heart_rate_bytes(140)));
    // 90 rpm: one crank revolution every 2/3 s (683/1024 s).
    ASSERT_TRUE(power->notify(ble::uuids::kCyclingPowerMeasurement,
                              ventalora::testing::cycling_power_bytes(210, n, static_cast<std::uint16_t>(n * 683))));
    wait_for("hr-data", n);
    wait_for("power-data", n);
    c.breathe(*analyser, n);
    wait_for("breath-data", n);
  }
  // The breath's row is stored after its event.
  const auto until = std::chrono::steady_clock::now() + 10s;
  auto stored = [&] {
    auto rows = store().get_readings(session_id);
    return rows ? rows->size() : 0u;
  };
  while (stored() < kBreaths && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  const Answer stopped = call_driving("stop_live", "{}");
  ASSERT_TRUE(stopped.ok) << stopped.text;

  auto readings = store().get_readings(session_id);
  ASSERT_TRUE(readings);
  ASSERT_EQ(readings->size(), kBreaths);
  for (const auto& r : *readings) {
    EXPECT_EQ(r.heart_rate_bpm, 140);
    EXPECT_EQ(r.power_watts, 210);
    EXPECT_TRUE(r.vo2_ml_min_raw && *r.vo2_ml_min_raw > 0);
  }
  // The first power value has no earlier crank event to derive a cadence
  // from; the later ones have 90 rpm.
  ASSERT_TRUE(readings->back().cadence_rpm);
  EXPECT_NEAR(*readings->back().cadence_rpm, 90, 1);

  auto session = store().get_session(session_id);
  ASSERT_TRUE(session && *session);
  EXPECT_EQ((*session)->spiro_device_name, c.name);
  EXPECT_EQ((*session)->spiro_device_type, c.kind);
  EXPECT_EQ((*session)->metabolic_model, c.model);
  EXPECT_EQ((*session)->hr_device_name, "HRM 1");
  EXPECT_EQ((*session)->power_device_name, "Crank");

  // Disconnecting the analyser ends the preview's breath stream; the
  // sensors stay connected.
  ASSERT_EQ(ok("disconnect_device", nlohmann::json{{"deviceId", c.id}}.dump()), nullptr);
  wait_for("device-disconnected", 1);
  const auto status = nlohmann::json::parse(ok("get_device_status").get<std::string>());
  EXPECT_EQ(status["spiroConnected"], false);
  EXPECT_EQ(status["hrConnected"], true);
  EXPECT_EQ(status["powerConnected"], true);
  EXPECT_TRUE(strap->connected());
}

TEST_P(ConnectedDevicesSession, AnAnalyserLostMidRecordingLeavesAFinishedSession) {
  const AnalyserCase& c = GetParam();
  add_active_person();
  auto analyser = c.add(*hci0);
  connect(c.id, c.type);
  const Answer started = call_driving("start_preview_session", R"({"recordRaw":false})");
  ASSERT_TRUE(started.ok) << started.text;
  const auto session_id = ok("begin_recording", R"({"activityType":"cycling"})").get<std::string>();
  for (std::uint16_t n = 1; n <= 2; ++n) {
    clock->advance(3s);
    c.breathe(*analyser, n);
    wait_for("breath-data", n);
  }

  // The link is lost: the page hears of it and stops the recording.
  analyser->drop_connection();
  wait_for("device-disconnected", 1);
  const Answer stopped = call_driving("stop_live", "{}");
  ASSERT_TRUE(stopped.ok) << stopped.text;
  auto session = store().get_session(session_id);
  ASSERT_TRUE(session && *session);
  EXPECT_EQ((*session)->status, "completed");
  EXPECT_EQ((*session)->total_breaths, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryAnalyser, ConnectedDevicesSession, ::testing::ValuesIn(kAnalysers),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
}  // namespace ventalora::test
