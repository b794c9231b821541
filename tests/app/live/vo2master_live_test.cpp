// A VO2 Master's breaths and status through the real pipeline into a stored
// recording: the driver on a scripted peripheral, the status forwarder, the
// live commands.
#include <thread>

#include "app/live/vo2master_forwarder.h"
#include "app/support/vo2master_app.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
namespace u = ble::vo2master_uuids;

class Vo2MasterLive : public Vo2MasterApp {
 protected:
  // The driver is torn down first so that its streams end; the live tasks reading them can then
  // finish within the 30 s.
  ~Vo2MasterLive() override {
    if (driver) driver->teardown();
    ctx.state->live_tasks->wait_until_none(std::chrono::seconds(30));
  }
};

TEST_F(Vo2MasterLive, BreathsAndDeviceEventsOfARecordingAreStored) {
  add_active_person();
  connect_vo2master();
  // The receiver is taken out of the driver and handed to the forwarder, which is the one to read
  // the status from here on.
  app::spawn_vo2master_status_forwarder(rt.executor(), sink, *ctx.state, *driver->take_status_receiver());
  ASSERT_TRUE(sink->wait_for("vo2master-status", 1));

  const Answer preview = call_paced("start_preview_session");
  ASSERT_TRUE(preview.ok) << preview.text;
  const auto id = ok("begin_recording").get<std::string>();

  for (std::uint16_t rf : {1500, 2000, 3000}) testing::notify_breath(*peripheral, rf);
  ASSERT_TRUE(sink->wait_for("breath-data", 3));
  // The 51 sent here is the code expected on the stored warning below.
  peripheral->notify(u::kCommandOutput, testing::vo2master_output(6, 51));
  ASSERT_TRUE(sink->wait_for("vo2master-status", 2));
  // The forwarder shows the status first and stores the warning after it.
  for (int i = 0; i < 500; ++i) {
    auto stored = store().get_analyzer_events(id);
    if (stored && stored->size() >= 2) break;
    std::this_thread::sleep_for(10ms);
  }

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
  // An ASSERT, since `at(1)` below needs both entries. The test triggers only the warning; the
  // snapshot is stored without a request from it.
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(events->at(0).analyzer, "vo2master");
  EXPECT_EQ(events->at(0).kind, "snapshot");
  // `\xC2\xB7` is the middle dot in UTF-8, written as bytes.
  EXPECT_EQ(events->at(0).message,
            "firmware=2.1 \xC2\xB7 fw 2.4.1 state=unknown calibration=unknown venturi=medium mask=medium");
  EXPECT_EQ(events->at(1).kind, "warning");
  EXPECT_EQ(events->at(1).code, 51);
  // The device sends only the number; the text is added on this side.
  EXPECT_EQ(events->at(1).message, "Mask leak detected.");
}

}  // namespace
}  // namespace ventalora::test
