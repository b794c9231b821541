/*
 * Runs the raw-sample, heart-rate, power and battery consumers on the fixture's loop and checks
 * what each one stores, emits and leaves behind when its channel closes. Samples go in through a
 * channel, and a turn of the loop lets the consumer work through them. Raw samples are judged by
 * the rows of a session, sensor values by the shared cells at the moment of each event. Dropping
 * or closing the sender plays the part of a lost link, and the consumer's future then has to
 * settle.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/event_payloads.h"
#include "pipeline/raw_stream_consumer.h"
#include "pipeline/sensor_consumers.h"
#include "log/log.h"
#include "pipeline/support/live_fixture.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

using runtime::testing::finished;

ble::Kvx1RawSample raw_sample(std::uint32_t dev_t_ms) {
  return {dev_t_ms, 20.1, 0.5, std::nullopt, 1.25, 2, static_cast<std::uint16_t>(dev_t_ms / 100)};
}

// Keeps one consumer running for the whole test, started before a recording exists, so a test can
// move from preview to recording and on to another session under the same consumer.
class RawConsumer : public LiveTest {
 protected:
  RawConsumer() {
    auto [sender, receiver] = runtime::channel<ble::Kvx1RawSample>(ble::kRawChannelCapacity);
    tx.emplace(std::move(sender));
    done = loop.start(pipeline::raw_stream_consumer(events, target, std::move(receiver)));
  }

  // Device time goes up by 33 ms a sample and carries on across calls, so the first sample has 33
  // and the 45th has 1485. The turn runs the consumer before the caller looks at the store.
  void feed(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(tx->try_send(raw_sample(next_dev_t_ms += 33)), runtime::TrySend::ok);
    loop.turn();
  }

  // Resetting the sender closes the channel, which makes the consumer store its remainder and
  // return. Settling waits for that, so rows may be counted right after.
  void close() {
    tx.reset();
    ASSERT_TRUE(loop.settle(done));
  }

  int stored(const std::string& session) { return count("session_raw_samples", session); }

  std::optional<runtime::Sender<ble::Kvx1RawSample>> tx;
  std::future<void> done;
  std::uint32_t next_dev_t_ms = 0;
};

TEST_F(RawConsumer, StoresFullBatchesAndTheRemainderWhenTheChannelCloses) {
  const std::string session = start_recording_by_hand();
  clock->advance(std::chrono::milliseconds(2500));
  feed(29);
  // A batch is written at 30 samples: 29 leave the table empty and one more writes them all. The
  // next 15 wait until the close.
  EXPECT_EQ(stored(session), 0);
  feed(1);
  EXPECT_EQ(stored(session), 30);
  feed(15);
  EXPECT_EQ(stored(session), 30);
  close();
  auto samples = store.get_raw_samples(session);
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 45u);
  // The stored t_ms comes from the live clock, 2500 ms after the start of the recording, while
  // dev_t_ms is kept as the device sent it.
  EXPECT_EQ(samples->front().t_ms, 2500);
  EXPECT_EQ(samples->front().dev_t_ms, 33);
  EXPECT_EQ(samples->back().dev_t_ms, 45 * 33);
}

TEST_F(RawConsumer, KeepsOnlyRecordedSamplesAndStoresThemAtTheFirstSampleAfterTheStop) {
  *target.live_clock->lock_blocking() = clock->now();
  feed(5);  // preview: discarded
  clock->advance(std::chrono::seconds(4));
  const std::string session = start_recording_by_hand();  // restarts the live clock
  clock->advance(std::chrono::milliseconds(120));
  feed(10);
  // Clearing the flag does not wake the consumer, which is waiting on its channel. The ten samples
  // stay in memory until another one arrives.
  target.recording->store(false);
  EXPECT_EQ(stored(session), 0);
  // This sample only triggers the write. It came after the stop, so it is not stored itself and
  // the count stays at 10.
  feed(1);
  EXPECT_EQ(stored(session), 10);
  close();
  auto samples = store.get_raw_samples(session);
  ASSERT_TRUE(samples && !samples->empty());
  // Measured from the restarted clock; against the preview's clock it would be 4120.
  EXPECT_EQ(samples->front().t_ms, 120);
  EXPECT_EQ(stored(session), 10);
}

TEST_F(RawConsumer, ANewSessionSendsTheOldBatchToTheOldSession) {
  const std::string first = start_recording_by_hand();
  feed(5);
  // Started without stopping the first one, so the recording flag never goes false and only the
  // changed session id can tell the consumer to write its batch.
  const std::string second = start_recording_by_hand();
  *target.live_clock->lock_blocking() = std::nullopt;
  feed(1);
  EXPECT_EQ(stored(first), 5);
  close();
  auto samples = store.get_raw_samples(second);
  ASSERT_TRUE(samples && samples->size() == 1);
  EXPECT_EQ(samples->front().t_ms, 0);  // clock unset
}

// The driver dropped samples while the writer lagged: one warning with the
// total when the recording's end is seen, the count on the session, and
// nothing more at the channel's close; drops outside a recording are not told.
using RawConsumerDrops = LiveTest;

// The channel holds a single sample, which makes the number of drops in a burst exact: a burst of
// n loses n - 2 once n is above 2.
TEST_F(RawConsumerDrops, AFullChannelsDropsAreToldOncePerRecordingAndKeptWithTheSession) {
  ventalora::testing::LogCapture log{log::kApp};
  auto dropped = std::make_shared<ble::RawDropCount>();
  auto [sender, receiver] = runtime::channel<ble::Kvx1RawSample>(1);
  std::optional<runtime::Sender<ble::Kvx1RawSample>> tx{std::move(sender)};
  auto done = loop.start(pipeline::raw_stream_consumer(events, target, std::move(receiver), nullptr, dropped));
  // `n` samples at once: the waiting consumer is handed the first, the
  // channel holds the second, the rest find it full.
  const auto burst = [&](int n) {
    // No turn of the loop happens between the offers, so the consumer cannot empty the channel
    // halfway through a burst.
    for (int i = 0; i < n; ++i) {
      (void)ble::offer_raw_sample(*tx, raw_sample(static_cast<std::uint32_t>(i)), dropped.get());
    }
    loop.turn();
  };
  const auto told = [&] {
    const auto texts = log.texts();
    return std::count_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("raw samples dropped") != std::string::npos; });
  };

  burst(4);  // preview: two dropped, not a recording's loss
  const std::string session = start_recording_by_hand();
  burst(1);
  burst(30);  // 28 dropped
  burst(16);  // 14 more
  EXPECT_EQ(told(), 0);  // not per sample, not while recording
  target.recording->store(false);
  // The consumer notices the end of the recording only when a sample reaches it, so one more is
  // needed before the warning can be logged.
  burst(1);
  tx.reset();
  ASSERT_TRUE(loop.settle(done));

  EXPECT_EQ(told(), 1);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ventalora::testing::LogLine{spdlog::level::warn, "42 raw samples dropped: the writer fell behind"}),
            lines.end());
  // 28 and 14 make 42; the two drops from the preview are left out.
  EXPECT_EQ(*store.raw_samples_dropped(session), 42);
  // Stored are the samples that got through while recording: 1 from the first burst and 2 from
  // each of the next two.
  EXPECT_EQ(count("session_raw_samples", session), 5);
}

// Reads the latest-value cells at the moment an event goes out.
class CellsAtEmission final : public json::EventSink {
 public:
  explicit CellsAtEmission(pipeline::LatestValues cells) : cells_(std::move(cells)) {}
  // Uses try_lock because it runs inside the emitting consumer, where waiting for a cell could
  // block the loop. A cell that is still locked reads as empty, so a value seen here also shows
  // that its lock had been released.
  void emit(std::string_view event, std::string payload) override {
    auto hr = cells_.hr->try_lock();
    auto power = cells_.power->try_lock();
    auto cadence = cells_.cadence->try_lock();
    seen.push_back({std::string(event), std::move(payload), hr ? **hr : std::nullopt, power ? **power : std::nullopt,
                    cadence ? **cadence : std::nullopt});
  }
  struct Seen {
    std::string event;
    std::string payload;
    std::optional<std::uint16_t> hr;
    std::optional<std::int16_t> power;
    std::optional<double> cadence;
  };
  std::vector<Seen> seen;

 private:
  pipeline::LatestValues cells_;
};

class SensorConsumer : public LiveTest {
 protected:
  // Every source gets the same name and address, so tests tell them apart by origin alone.
  pipeline::SensorFeed attach(pipeline::SensorKind kind, pipeline::SensorOrigin origin = pipeline::SensorOrigin::bluetooth) {
    return run(hub->attach(kind, {origin, "Sensor", "AA:00:00:00:00:01"}));
  }
  std::shared_ptr<pipeline::SensorHub> hub = std::make_shared<pipeline::SensorHub>();
};

TEST_F(SensorConsumer, HeartRateIsInTheHubBeforeItsEventGoesOutAndALostStrapIsClearedAndTold) {
  auto out = std::make_shared<CellsAtEmission>(hub->latest());
  auto [tx, rx] = runtime::channel<ble::HeartRateMeasurement>(ble::kHrChannelCapacity);
  // Both measurements are buffered and the sender is gone before the consumer starts. It must
  // still deliver what is queued before it treats the close as a loss, which gives two readings
  // and one disconnect.
  ASSERT_TRUE(tx.send_blocking({.heart_rate_bpm = 128, .energy_expended_kj = 12}));
  ASSERT_TRUE(tx.send_blocking({.heart_rate_bpm = 131, .contact_detected = true, .rr_intervals_ms = {455.0, 460.0}}));
  { auto gone = std::move(tx); }  // the strap's link is lost
  auto done = loop.start(pipeline::hr_stream_consumer(out, std::move(rx), attach(pipeline::SensorKind::heart_rate)));
  ASSERT_TRUE(loop.settle(done));

  ASSERT_EQ(out->seen.size(), 3u);
  EXPECT_EQ(out->seen[0].hr, 128);
  EXPECT_EQ(out->seen[0].payload, R"({"heartRateBpm":128,"contactDetected":null,"rrIntervalsMs":[]})");
  EXPECT_EQ(out->seen[1].hr, 131);
  EXPECT_EQ(out->seen[1].payload, R"({"heartRateBpm":131,"contactDetected":true,"rrIntervalsMs":[455.0,460.0]})");
  // Later breaths carry no heart rate, and the page hears of the loss.
  EXPECT_EQ(out->seen[2].event, "device-disconnected");
  EXPECT_EQ(out->seen[2].payload, R"("hr")");
  EXPECT_EQ(out->seen[2].hr, std::nullopt);
  EXPECT_EQ(hub->source(pipeline::SensorKind::heart_rate), std::nullopt);
}

TEST_F(SensorConsumer, PowerWithoutCadenceLeavesTheLastCadenceInPlace) {
  auto out = std::make_shared<CellsAtEmission>(hub->latest());
  auto [tx, rx] = runtime::channel<ble::CyclingPowerMeasurement>(ble::kPowerChannelCapacity);
  ASSERT_TRUE(tx.send_blocking({.instantaneous_power_w = 200, .pedal_balance_pct = 51.0, .accumulated_torque_nm = 3.5,
                                .cadence_rpm = 90.5}));
  // Has crank data but no cadence. The event reports null for this record, while the shared cell
  // keeps 90.5 from the one before.
  ASSERT_TRUE(tx.send_blocking({.instantaneous_power_w = -7, .crank_revolutions = 10, .last_crank_event_s = 1.0}));
  auto done = loop.start(pipeline::power_stream_consumer(out, std::move(rx), attach(pipeline::SensorKind::power)));
  loop.turn();

  ASSERT_EQ(out->seen.size(), 2u);
  EXPECT_EQ(out->seen[0].power, 200);
  EXPECT_EQ(out->seen[0].cadence, 90.5);
  EXPECT_EQ(out->seen[0].payload, R"({"powerWatts":200,"cadenceRpm":90.5,"pedalBalancePct":51.0})");
  EXPECT_EQ(out->seen[1].payload, R"({"powerWatts":-7,"cadenceRpm":null,"pedalBalancePct":null})");
  EXPECT_EQ(out->seen[1].power, -7);
  EXPECT_EQ(out->seen[1].cadence, 90.5);
  tx.close();
  ASSERT_TRUE(loop.settle(done));
  // Only the end of the stream clears the cadence, together with the power.
  EXPECT_EQ(out->seen.back().payload, R"("power")");
  EXPECT_EQ(out->seen.back().power, std::nullopt);
  EXPECT_EQ(out->seen.back().cadence, std::nullopt);
}

TEST_F(SensorConsumer, AStrapReplacedByAnotherSourceStopsWithoutAWordAndLeavesTheNewValues) {
  auto out = std::make_shared<CellsAtEmission>(hub->latest());
  auto [tx, rx] = runtime::channel<ble::HeartRateMeasurement>(ble::kHrChannelCapacity);
  auto done = loop.start(pipeline::hr_stream_consumer(out, std::move(rx), attach(pipeline::SensorKind::heart_rate)));
  ASSERT_TRUE(tx.send_blocking({.heart_rate_bpm = 120}));
  loop.turn();
  // Taking over the kind makes the first feed stale, but its consumer learns of this only when its
  // next write is refused.
  auto ant = attach(pipeline::SensorKind::heart_rate, pipeline::SensorOrigin::ant);
  ASSERT_TRUE(run(ant.heart_rate(99)));
  // The old strap still sends: refused, and its consumer lets go of the stream.
  ASSERT_TRUE(tx.send_blocking({.heart_rate_bpm = 121}));
  ASSERT_TRUE(loop.settle(done));
  // The consumer has let go of its receiver, so the sender sees the channel closed although the
  // test never closed it.
  EXPECT_TRUE(tx.is_closed());
  // Only the 120 went out: neither the refused 121 nor a disconnect was emitted, since the kind
  // still has a live source.
  ASSERT_EQ(out->seen.size(), 1u);
  EXPECT_EQ(*hub->latest().hr->lock_blocking(), 99);
  EXPECT_EQ(hub->source(pipeline::SensorKind::heart_rate)->origin, pipeline::SensorOrigin::ant);
}

TEST_F(LiveTest, BatteryReportsGoOutAsLevelObjectsAndNothingFollowsTheClose) {
  auto [tx, rx] = runtime::channel<std::uint8_t>(ble::kBatteryChannelCapacity);
  ASSERT_TRUE(tx.send_blocking(87));
  { auto gone = std::move(tx); }
  auto done = loop.start(pipeline::analyser_battery_forwarder(events, std::move(rx)));
  ASSERT_TRUE(loop.settle(done));
  // Comparing the whole list also proves that no disconnect event follows when the channel closes.
  EXPECT_EQ(events->all(), (std::vector<Event>{{"spiro-battery", R"({"level":87})"}}));
}

}  // namespace
}  // namespace ventalora::test
