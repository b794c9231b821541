/*
 * Checks that the analyser status forwarder sends every update to the page but stores an analyser
 * event only when an update carries one during a recording. Three updates are sent, one in preview
 * and two while recording, then the channel is closed to end the forwarder.
 */
#include "pipeline/status_forwarder.h"

#include "pipeline/support/live_fixture.h"

namespace ventalora::test {
namespace {

ble::Vo2MasterStatusUpdate update(std::optional<ble::AnalyserEvent> event, std::string state_text) {
  ble::Vo2MasterStatusUpdate u;
  u.event = std::move(event);
  u.status.device_state = std::move(state_text);
  return u;
}

TEST_F(LiveTest, StatusForwarderShowsEveryStatusAndStoresOnlyRecordedChanges) {
  auto [tx, rx] = runtime::channel<ble::Vo2MasterStatusUpdate>(16);
  auto done = loop.start(pipeline::vo2master_status_forwarder(events, target, std::move(rx)));

  ASSERT_EQ(tx.try_send(update(ble::AnalyserEvent{3, "state", "Idle"}, "idle")), runtime::TrySend::ok);  // preview
  // The preview update must be handled before the recording starts, or its event could count as
  // recorded.
  loop.turn();
  const std::string session = start_recording_by_hand();
  clock->advance(std::chrono::milliseconds(2500));
  // Carries no event, so it is shown but leaves no row.
  ASSERT_EQ(tx.try_send(update(std::nullopt, "measuring")), runtime::TrySend::ok);
  ASSERT_EQ(tx.try_send(update(ble::AnalyserEvent{std::nullopt, "warning", "Low tank"}, "measuring")),
            runtime::TrySend::ok);
  { auto gone = std::move(tx); }
  ASSERT_TRUE(loop.settle(done));

  auto stored = store.get_analyzer_events(session);
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ(stored->front().t_ms, 2500);
  EXPECT_EQ(stored->front().analyzer, "vo2master");
  EXPECT_EQ(stored->front().kind, "warning");
  EXPECT_EQ(stored->front().message, "Low tank");

  const auto sent = events->named("vo2master-status");
  // Three statuses and the closing null.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[0].payload.find("\"idle\""), std::string::npos);
  EXPECT_EQ(sent[3].payload, "null");  // once, after the last status
}

}  // namespace
}  // namespace ventalora::test
