/*
 * Checks the manager's streaming calls by writing its public members directly instead of going
 * through placing methods. The tests fill the slot with a kind, a connected flag and a scripted
 * link, then call start_live_mode and stop_live_mode and look at the result and at what stayed in
 * the slot. Raw samples are kept in the slot, not returned, so a test reads them from there after
 * the start. The snapshot test needs the separate device record too.
 */
#include "ble/manager.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

namespace ventalora::ble {
namespace {

// Gives the coroutine an io_context of its own and drives it on the calling thread until no work
// is left; out is then filled and can be read.
template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context io;
  std::optional<T> out;
  // The wrapper turns the result into a side effect because a detached coroutine has nobody to
  // return it to. The references stay valid, since run returns only after the loop has ended.
  auto body = [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(task)); };
  boost::asio::co_spawn(io, body, boost::asio::detached);
  io.run();
  return std::move(*out);
}

// Hands out fresh channels and remembers whether raw samples were asked for.
class ScriptedAnalyser final : public AnalyserLink {
 public:
  // The raw channel is created in either case, but its receiver is handed out only on request. The
  // sending ends go away with the coroutine, so these streams never carry a value.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(bool raw_wanted) override {
    asked_raw = raw_wanted;
    auto [breath_tx, breath_rx] = runtime::channel<calc::BreathFrame>(kBreathChannelCapacity);
    auto [battery_tx, battery_rx] = runtime::channel<std::uint8_t>(kBatteryChannelCapacity);
    auto [raw_tx, raw_rx] = runtime::channel<Kvx1RawSample>(kRawChannelCapacity);
    co_return LiveStreams{std::move(breath_rx), std::move(battery_rx),
                          raw_wanted ? std::optional(std::move(raw_rx)) : std::nullopt};
  }
  // Fails by design, so a test can see from the text that the stop reached this link.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override {
    co_return std::unexpected(std::string("Failed to write CMD_STOP: gone"));
  }
  bool asked_raw = false;
};

TEST(BleManager, AFreshManagerHasNothingToStream) {
  BleManager manager;
  auto started = run(manager.start_live_mode());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No spirometry device connected");
  // With an empty slot there is nothing to stop, which counts as success.
  EXPECT_TRUE(run(manager.stop_live_mode()));
  EXPECT_FALSE(manager.start_hr_stream());
  EXPECT_FALSE(manager.start_power_stream());
  EXPECT_TRUE(manager.sensor_infos().empty());
  EXPECT_FALSE(manager.vo2master_snapshot());
  EXPECT_FALSE(manager.has_connected_analyser());
  EXPECT_EQ(manager.vo2master_venturi, 1);
  EXPECT_EQ(manager.vo2master_mask, 3);
}

TEST(BleManager, AnAnalyserWithoutDeviceHandlesIsNotConnected) {
  BleManager manager;
  manager.spiro.kind = SpiroKind::Calibre;
  // The slot claims a connection but has no link to talk through; both calls must notice that and
  // not rely on the flag.
  manager.spiro.connected = true;
  EXPECT_EQ(run(manager.start_live_mode()).error(), "Not connected");
  EXPECT_EQ(run(manager.stop_live_mode()).error(), "Not connected");
}

TEST(BleManager, RawSamplesStayInTheSlotOnlyForAKvx1ThatWantsThem) {
  struct Case {
    SpiroKind kind;
    bool raw_wanted;
    bool asked;
  };
  // Both conditions are needed, Kvx1 and the wish for raw samples; a Calibre that wants them is
  // asked without.
  const Case cases[] = {{SpiroKind::Kvx1, true, true}, {SpiroKind::Kvx1, false, false}, {SpiroKind::Calibre, true, false}};
  for (const auto& c : cases) {
    BleManager manager;
    auto link = std::make_shared<ScriptedAnalyser>();
    // The fourth value is the wish for raw samples, which lives in the slot here and not in the
    // call; the last is the still empty raw receiver.
    manager.spiro = {c.kind, true, link, c.raw_wanted, std::nullopt};
    ASSERT_TRUE(run(manager.start_live_mode()));
    EXPECT_EQ(link->asked_raw, c.asked);
    EXPECT_EQ(manager.spiro.raw_rx.has_value(), c.asked);
    EXPECT_EQ(run(manager.stop_live_mode()).error(), "Failed to write CMD_STOP: gone");
  }
}

TEST(BleManager, Vo2MasterSnapshotNeedsAConnectedVo2MasterWithItsRecord) {
  BleManager manager;
  manager.spiro.kind = SpiroKind::Vo2Master;
  manager.spiro.connected = true;
  EXPECT_FALSE(manager.vo2master_snapshot());  // no record
  manager.spiro_info = DeviceInfo{.id = "v", .name = "VO2 Master", .device_type = DeviceType::Vo2Master};
  // Only the venturi is changed, so the snapshot must show 4 next to the untouched default mask 3.
  manager.vo2master_venturi = 4;
  auto snapshot = manager.vo2master_snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->info.name, "VO2 Master");
  EXPECT_EQ(snapshot->venturi_code, 4);
  EXPECT_EQ(snapshot->mask_code, 3);
  EXPECT_EQ(snapshot->event.kind, "snapshot");
  // The record stays in place, so the lost connection alone takes the snapshot away.
  manager.spiro.connected = false;
  EXPECT_FALSE(manager.vo2master_snapshot());
}

}  // namespace
}  // namespace ventalora::ble
