// A whole demo session through the dispatcher: devices, preview, recording,
// stop, and what ends up in the database and on the event stream.
#include <algorithm>

#include "app/support/live_app_fixture.h"

namespace ventalora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Keeps the order of the events, so a position in the result is also the position in `events`, and
// the checks below can compare positions and count names.
std::vector<std::string> names(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

// The wait counts are cumulative over the whole test. One breath arrives before the preview and
// one during its 20 s, so the three recorded breaths are numbers 3, 4 and 5 on the event stream.
TEST_F(LiveApp, DemoSessionRunsFromPreviewToAStoredRecording) {
  add_active_person();
  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"calibre"})"), true);
  ASSERT_TRUE(sink->wait_for("breath-data", 1));  // the analyser streams at once, before any preview
  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"heart_rate"})"), true);
  ASSERT_TRUE(sink->wait_for("hr-data", 1));
  // The answer is a string that holds JSON and is compared as text, so the order of its keys
  // matters too. `vo2master` is expected to be true although the test starts no device by that
  // name.
  EXPECT_EQ(ok("get_demo_status").get<std::string>(),
            R"({"calibre":true,"heartRate":true,"power":false,"vo2master":true})");

  EXPECT_TRUE(ok("start_demo_preview").is_null());
  ASSERT_TRUE(sink->wait_for("preview-data", 1));
  // Compared as parsed JSON, so here the order of the keys is irrelevant.
  EXPECT_EQ(ok("get_metabolic_mode"), nlohmann::json::parse(R"({"id":"calibre","label":"Calibre Bio · Dry-basis Haldane"})"));

  tick(seconds(20), 3);  // 20 s of preview
  ASSERT_TRUE(sink->wait_for("breath-data", 2));
  const auto session_id = ok("begin_recording", R"({"activityType":"cycling"})").get<std::string>();
  // Three ticks of 4 s give the 12 s and the 3 breaths the stored session must show.
  for (int breath = 0; breath < 3; ++breath) {
    tick(milliseconds(4000), 3);
    ASSERT_TRUE(sink->wait_for("breath-data", 3 + breath));
  }
  ASSERT_TRUE(clock->wait_for_sleepers(3));  // the last breath is stored
  EXPECT_TRUE(ok("stop_live").is_null());
  EXPECT_TRUE(ok("stop_live").is_null());  // nothing left to stop
  EXPECT_TRUE(ok("get_metabolic_mode").is_null());

  auto session = store().get_session(session_id);
  // Two levels are checked, the result of the query and the row inside it, because the next line
  // dereferences both.
  ASSERT_TRUE(session && *session);
  const db::Session& row = **session;
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.activity_type, "cycling");
  // 3 × 4 s of recording; the 20 s of preview before it don't count.
  EXPECT_EQ(row.duration_seconds, 12);
  // Five breaths reached the event stream, but the two from before `begin_recording` don't belong
  // to the session.
  EXPECT_EQ(row.total_breaths, 3);
  EXPECT_TRUE(row.ended_at.has_value());
  EXPECT_EQ(row.metabolic_model, "calibre");
  EXPECT_TRUE(row.spiro_is_demo);
  EXPECT_TRUE(row.hr_is_demo);
  EXPECT_FALSE(row.power_is_demo);
  EXPECT_TRUE(row.has_hr);  // the demo strap's heart rate is stored with the breaths
  EXPECT_EQ(row.hr_device_name, std::nullopt);  // the demo flag names it
  EXPECT_EQ(row.spiro_device_name, std::nullopt);

  auto readings = store().get_readings(session_id);
  ASSERT_TRUE(readings && readings->size() == 3);
  std::vector<int> seconds_stored;
  for (const auto& r : *readings) seconds_stored.push_back(r.second);
  EXPECT_EQ(seconds_stored, (std::vector<int>{4, 8, 12}));  // from the recording's start
  for (const auto& r : *readings) {
    // The device's own RER is stored beside the calculated one and lies 0.012 above it in each
    // demo breath. The tolerance only absorbs the rounding of the subtraction.
    EXPECT_NEAR(*r.device_rer - *r.rer, 0.012, 1e-12);
    // Must be an ASSERT, since the next two lines dereference the value.
    ASSERT_TRUE(r.heart_rate_bpm.has_value());
    EXPECT_GE(*r.heart_rate_bpm, 50);
    EXPECT_LE(*r.heart_rate_bpm, 200);
  }

  // The event stream: the model first, the breaths in order, the model
  // cleared last.
  const auto events = sink->all();
  const auto seq = names(events);
  // A name that isn't found gives `seq.size()`, so a missing "metabolic-mode" event fails the
  // comparison below instead of passing unnoticed. "preview-data" is known to be present because
  // the test waited for it.
  const auto mode_at = std::find(seq.begin(), seq.end(), "metabolic-mode") - seq.begin();
  const auto preview_at = std::find(seq.begin(), seq.end(), "preview-data") - seq.begin();
  EXPECT_LT(mode_at, preview_at);
  std::vector<int> breath_counts;
  for (const auto& e : events) {
    if (e.name == "breath-data") breath_counts.push_back(nlohmann::json::parse(e.payload)["breathCount"]);
  }
  // One unbroken count over preview and recording: `begin_recording` doesn't restart it, and no
  // breath is lost or sent twice.
  EXPECT_EQ(breath_counts, (std::vector<int>{1, 2, 3, 4, 5}));
  // The clock isn't advanced after `stop_live`, and the events were copied before `stop_demo_all`,
  // so the cleared model is the last event.
  EXPECT_EQ(events.back().name, "metabolic-mode");
  EXPECT_EQ(events.back().payload, "null");
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "device-disconnected"), 0);

  EXPECT_TRUE(ok("stop_demo_all").is_null());
  EXPECT_EQ(ok("get_demo_status").get<std::string>(),
            R"({"calibre":false,"heartRate":false,"power":false,"vo2master":false})");
}

TEST_F(LiveApp, CommandsOutOfOrderAnswerWithoutHarm) {
  EXPECT_TRUE(ok("stop_live").is_null());
  EXPECT_TRUE(ok("stop_preview").is_null());
  EXPECT_TRUE(ok("get_metabolic_mode").is_null());

  // A null `recordRaw` is accepted as an argument; the call fails for want of a device, not on
  // decoding.
  const Answer preview = call("start_preview_session", R"({"recordRaw":null})");
  EXPECT_FALSE(preview.ok);
  EXPECT_EQ(preview.text, "No spirometry device connected");
  EXPECT_TRUE(ok("get_metabolic_mode").is_null());

  const Answer begin = call("begin_recording");
  EXPECT_FALSE(begin.ok);
  EXPECT_EQ(begin.text, "No active person. Create a person first.");
  // A refused start must leave the recording flag down, or later commands would take a recording
  // to be running.
  EXPECT_FALSE(ctx.state->recording->load());

  // An unknown device type is a successful call that answers false. The second line shows that the
  // match is case-sensitive: "calibre" starts a device, "Calibre" doesn't.
  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"kvx1"})"), false);
  EXPECT_EQ(ok("start_demo_device", R"({"deviceType":"Calibre"})"), false);
  EXPECT_TRUE(ok("stop_demo_device", R"({"deviceType":"heart_rate"})").is_null());
  // Leaving the argument out is a failed call, unlike the unknown values above. Only part of the
  // text is compared, so the rest of the message may change.
  const Answer missing = call("start_demo_device", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("invalid args `deviceType`"), std::string::npos);

  // A preview without a demo analyser only sets the model; no source starts.
  EXPECT_TRUE(ok("start_demo_preview").is_null());
  EXPECT_EQ(sink->count("preview-data"), 0u);
  EXPECT_EQ(demo::devices().live_sources(), 0u);
}

}  // namespace
}  // namespace ventalora::test
