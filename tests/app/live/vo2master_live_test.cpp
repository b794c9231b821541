// A VO2 Master's breaths and status through the real pipeline into a stored
// recording: the driver on a scripted peripheral, the status forwarder, the
// live commands.
#include <thread>

#include "app/live/vo2master_forwarder.h"
#include "app/support/live_app_fixture.h"
#include "ble/support/fake_vo2master.h"
#include "ble/vo2master_device.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
namespace u = ble::vo2master_uuids;

class Vo2MasterLive : public LiveApp {
 protected:
  ~Vo2MasterLive() override {
    if (driver) driver->teardown();
    ctx.state->live_tasks->wait_until_none(std::chrono::seconds(30));
  }

  void connect_vo2master() {
    auto hci0 = central->add_adapter("hci0");
    peripheral = testing::add_fake_vo2master(*hci0);
    driver = std::make_shared<ble::Vo2MasterDevice>(1, 3, clock);
    driver->set_adapter(hci0);
    auto info = testing::drive_vo2master(rt.executor(), *clock, driver->connect(testing::kVo2MasterId));
    ASSERT_TRUE(info) << info.error();
    {
      auto manager = ctx.state->ble_manager->lock_blocking();
      manager->spiro = {ble::DeviceType::Vo2Master, true, driver};
      manager->spiro_info = *info;
    }
    app::spawn_vo2master_status_forwarder(rt.executor(), sink, *ctx.state, *driver->take_status_receiver());
  }

  // A call whose body waits on the clock (the 200 ms after a command).
  Answer call_paced(std::string_view name, std::string args = "{}") {
    CallRecorder rec;
    app::invoke_handler(ctx, name, std::move(args), rec.responder());
    while (rec.answers().empty()) {
      if (clock->sleepers() > 0) clock->advance(200ms);
      std::this_thread::sleep_for(1ms);
    }
    return rec.answers().front();
  }

  std::shared_ptr<testing::FakePeripheral> peripheral;
  std::shared_ptr<ble::Vo2MasterDevice> driver;
};

TEST_F(Vo2MasterLive, BreathsAndDeviceEventsOfARecordingAreStored) {
  add_active_person();
  connect_vo2master();
  ASSERT_TRUE(sink->wait_for("vo2master-status", 1));

  const Answer preview = call_paced("start_preview_session");
  ASSERT_TRUE(preview.ok) << preview.text;
  const auto id = ok("begin_recording").get<std::string>();

  for (std::uint16_t rf : {1500, 2000, 3000}) testing::notify_breath(*peripheral, rf);
  ASSERT_TRUE(sink->wait_for("breath-data", 3));
  peripheral->notify(u::kCommandOutput, testing::vo2master_output(6, 51));
  ASSERT_TRUE(sink->wait_for("vo2master-status", 2));

  const Answer stop = call_paced("stop_live");
  ASSERT_TRUE(stop.ok) << stop.text;

  auto readings = store().get_readings(id);
  ASSERT_TRUE(readings) << readings.error();
  ASSERT_EQ(readings->size(), 3u);
  auto session = store().get_session(id);
  ASSERT_TRUE(session && *session);
  EXPECT_EQ((*session)->total_breaths, 3);
  EXPECT_EQ((*session)->venturi_size, "medium");

  auto events = store().get_analyzer_events(id);
  ASSERT_TRUE(events) << events.error();
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(events->at(0).analyzer, "vo2master");
  EXPECT_EQ(events->at(0).kind, "snapshot");
  EXPECT_EQ(events->at(0).message,
            "firmware=2.1 \xC2\xB7 fw 2.4.1 state=unknown calibration=unknown venturi=medium mask=medium");
  EXPECT_EQ(events->at(1).kind, "warning");
  EXPECT_EQ(events->at(1).code, 51);
  EXPECT_EQ(events->at(1).message, "Mask leak detected.");
}

}  // namespace
}  // namespace ventalora::test
