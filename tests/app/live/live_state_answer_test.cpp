// get_live_state: what a page that loads in the middle of a session learns
// from the back end, through the dispatcher, from idle to recording and back.
#include "app/support/live_app_fixture.h"

namespace ventalora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Asks the same command in four situations: idle, preview, recording and after the stop.
TEST_F(LiveApp, TheLiveStateTellsThePhaseTheSessionItsClockAndTheDevices) {
  add_active_person();
  const nlohmann::json idle = ok("get_live_state");
  EXPECT_EQ(idle["phase"], "idle");
  EXPECT_TRUE(idle["sessionId"].is_null());
  EXPECT_EQ(idle["elapsedMs"], 0);
  EXPECT_TRUE(idle["analyser"].is_null());
  EXPECT_TRUE(idle["heartRate"].is_null());

  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"calibre"})"), true);
  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"heart_rate"})"), true);
  ASSERT_TRUE(sink->wait_for("hr-data", 1));
  EXPECT_TRUE(ok("start_demo_preview").is_null());
  tick(seconds(20), 3);
  const nlohmann::json preview = ok("get_live_state");
  EXPECT_EQ(preview["phase"], "preview");
  // In the preview the time runs from the start of the preview.
  EXPECT_EQ(preview["elapsedMs"], 20000);
  EXPECT_EQ(preview["metabolicMode"]["id"], "calibre");
  EXPECT_EQ(preview["analyser"]["isDemo"], true);
  // A demo strap has no name and no device id; both keys are still present, as null.
  EXPECT_EQ(preview["heartRate"], nlohmann::json::parse(R"({"origin":"demo","name":null,"deviceId":null})"));

  const std::string config = R"({"type":"vo2max_ramp","inputMode":"power","stages":[]})";
  // The protocol is JSON text inside JSON. `dump()` escapes its quotes, which a hand-written
  // argument string would have to do itself.
  const auto session_id =
      ok("begin_recording", nlohmann::json{{"activityType", "cycling"}, {"protocolConfig", config}}.dump()).get<std::string>();
  tick(milliseconds(4000), 3);
  const nlohmann::json recording = ok("get_live_state");
  EXPECT_EQ(recording["phase"], "recording");
  EXPECT_EQ(recording["sessionId"], session_id);
  // The clock starts again with the recording: 4000, not 24000.
  EXPECT_EQ(recording["elapsedMs"], 4000);
  EXPECT_EQ(recording["activityType"], "cycling");
  // Comes back as the same string that was sent, not as a parsed object.
  EXPECT_EQ(recording["protocolConfig"], config);

  EXPECT_TRUE(ok("stop_live").is_null());
  const nlohmann::json after = ok("get_live_state");
  // Stopping ends the session but not the device, so the analyser is still reported below.
  EXPECT_EQ(after["phase"], "idle");
  EXPECT_TRUE(after["sessionId"].is_null());
  EXPECT_EQ(after["analyser"]["isDemo"], true);  // the demo analyser still runs
}

}  // namespace
}  // namespace ventalora::test
