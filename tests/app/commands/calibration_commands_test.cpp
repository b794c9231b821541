// start_calibration and get_kvx1_sensor_status through the dispatcher, with a
// KVX-1 driven by its real driver in the analyser slot.
#include <chrono>

#include "app/support/kvx1_in_slot.h"
#include "json/time_text.h"
#include "support/log_capture.h"
#include <thread>

namespace ventalora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

using Kvx1Commands = Kvx1InSlot;

// With an empty slot the request line is still logged before the command gives up, so exactly one
// line stands and the sink holds no calibration event.
TEST_F(Kvx1Commands, CalibrationWithoutAnAnalyserFailsAfterLoggingTheRequest) {
  ventalora::testing::LogCapture log("ventalora_lib");
  const Answer a = call("start_calibration");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "No spirometry device connected");
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_TRUE(log.texts()[0].starts_with("Calibration requested at ")) << log.texts()[0];
  EXPECT_EQ(sink->count("calibration-log"), 0u);
}

TEST_F(Kvx1Commands, AKvx1CalibrationAnswersTheResultAndEmitsTheLogEvent) {
  connect();
  ventalora::testing::LogCapture log("ventalora_lib");
  // The expected timestamps are this reading plus the 8 seconds handed to call_waiting, so the
  // clock has to be read before the call.
  const auto start = clock->utc_now();
  const Answer a = call_waiting("start_calibration", "{}", seconds(8));
  ASSERT_TRUE(a.ok) << a.text;
  // The answer is a JSON string whose content is JSON text itself, hence the two parses. The
  // comparison below is then made on parsed values, so key order does not matter there.
  const auto result = nlohmann::json::parse(nlohmann::json::parse(a.text).get<std::string>());
  EXPECT_EQ(result, nlohmann::json::parse(R"({"success":true,"timestamp":")" +
                                          json::rfc3339_utc(start + seconds(8)) +
                                          R"(","o2Offset":null,"co2Offset":null,"flowOffset":null,"error":null})"));
  EXPECT_EQ(peripheral->calls().back().bytes, std::vector<std::uint8_t>{0x10});
  ASSERT_EQ(sink->count("calibration-log"), 1u);
  // Unlike the answer, the event payload is compared as raw text, so its key order and spacing
  // count.
  EXPECT_EQ(sink->named("calibration-log")[0].payload,
            R"({"status":"success","timestamp":")" + json::rfc3339_utc(start + seconds(8)) + R"("})");
  const auto lines = log.texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Calibration succeeded at ")) << lines[1];
  // Only the length of the time is pinned: the prefix plus eight characters in the form 00:00:00.
  EXPECT_EQ(lines[1].size(), std::string("Calibration succeeded at 00:00:00").size());
}

TEST_F(Kvx1Commands, SensorStatusIsNullUntilAConnectedKvx1HasReportedIt) {
  EXPECT_TRUE(ok("get_kvx1_sensor_status").is_null());  // empty slot
  connect();
  EXPECT_TRUE(ok("get_kvx1_sensor_status").is_null());  // nothing reported yet
  const Answer started = call_waiting("start_preview_session", R"({"recordRaw":false})", milliseconds(300));
  ASSERT_TRUE(started.ok) << started.text;
  // The bytes map in order to warmupPct 100, flags 0, fwState 1 and calStateBits 3; the last two
  // are little-endian, 0x012C = 300 for secSinceFrc. The payload ends there, and the record is
  // expected to give o2DriftMpct 0 and breathMode null.
  ASSERT_TRUE(peripheral->notify(ble::kvx1::kStatus, {100, 0x00, 1, 0x03, 0x2C, 0x01}));
  nlohmann::json status;  // once the loop has taken the notification
  // Polls up to 1000 times with 2 ms between tries, so at least two seconds pass before a missing
  // status fails the comparison below.
  for (int i = 0; i < 1000 && status.is_null(); ++i) {
    status = ok("get_kvx1_sensor_status");
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(status, nlohmann::json::parse(R"({"warmupPct":100,"flags":0,"fwState":1,"calStateBits":3,)"
                                          R"("secSinceFrc":300,"o2DriftMpct":0,"breathMode":null})"));

  {
    // The inner braces release the manager's lock before the next command is dispatched.
    auto manager = ctx.state->ble_manager->lock_blocking();
    device->connected = false;
  }
  EXPECT_TRUE(ok("get_kvx1_sensor_status").is_null());
  {
    auto manager = ctx.state->ble_manager->lock_blocking();
    // Connected again, so that the null expected below can only come from the changed kind.
    device->connected = true;
    {  // another analyser's record in the slot
      // The slot is copied, given another kind and placed back with the info already held.
      auto slot = manager->analyser_slot();
      slot.kind = ble::DeviceType::Calibre;
      manager->place_analyser(slot, manager->analyser_info());
    }
  }
  EXPECT_TRUE(ok("get_kvx1_sensor_status").is_null());
}

// Each command fails at its own first lookup: the preview names characteristic a9358101, the
// calibration a9358102.
TEST_F(Kvx1Commands, AVanishedKvx1EndsTheCommandWithTheErrorAndLeavesTheManagerUsable) {
  connect();
  peripheral->drop_connection();
  const Answer started = call("start_preview_session", R"({"recordRaw":true})");
  EXPECT_FALSE(started.ok);
  // The platform forgets a lost device's services: the lookups fail.
  EXPECT_EQ(started.text, "Characteristic a9358101-510e-4535-a7d1-7feb882915e2 not found");
  const Answer calibrated = call("start_calibration");
  EXPECT_FALSE(calibrated.ok);
  EXPECT_EQ(calibrated.text, "Characteristic a9358102-510e-4535-a7d1-7feb882915e2 not found");
  EXPECT_TRUE(ok("get_kvx1_sensor_status").is_null());
  // The slot keeps its Kvx1 after the loss, and the manager still answers.
  EXPECT_EQ(nlohmann::json::parse(ok("get_device_status").get<std::string>())["spiroDeviceType"], "Kvx1");
}

}  // namespace
}  // namespace ventalora::test
