/*
 * Runs the analyzer driver against a fake peripheral, with its command pauses on a manual clock.
 * Connecting discovers the device, checks its firmware, starts a loop and sends nine commands. The
 * loop turns notifications into status updates on one channel and, while live mode runs, into
 * breaths on another. It works concurrently with the test, so results are awaited with a time
 * limit and not read at once. Later tests cover restarts, failures, changed settings,
 * disconnecting and what the manager shows.
 */
#include "ble/vo2master/vo2master_device.h"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "ble/manager/manager.h"
#include "ble/support/fake_vo2master.h"
#include "json/writer.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using namespace std::chrono_literals;
using testing::BleCall;
using testing::Bytes;
using testing::FakeVo2MasterOptions;
using testing::closed_within;
using testing::kVo2MasterId;
using testing::next_within;
namespace u = vo2master_uuids;

// Counts how often the fake was asked for an operation, failed attempts included as long as the
// fake recorded them.
std::size_t count_op(const testing::FakePeripheral& p, const std::string& op) {
  std::size_t n = 0;
  for (const auto& c : p.calls()) n += c.op == op ? 1 : 0;
  return n;
}

// Holds one central with one adapter. A test adds a fake device, stores it in the device member if
// it needs the helpers that read it, and then makes or connects a driver.
class Vo2MasterDriver : public ::testing::Test {
 protected:
  template <class T>
  T drive(boost::asio::awaitable<T> task) {
    // The helper gets the clock as well as the task, because a connect or a settings change pauses
    // on that clock and would not finish if nothing moved it.
    return testing::drive_vo2master(rt.executor(), *clock, std::move(task));
  }

  // Adds to whatever adapter hci0 points at now. Tests with several cases replace hci0 first, so
  // that each case meets only its own device.
  std::shared_ptr<testing::FakePeripheral> add(FakeVo2MasterOptions o = {}) {
    return testing::add_fake_vo2master(*hci0, std::move(o));
  }

  // The codes 1 and 3 are the defaults that the manager test finds again in its snapshot. The
  // adapter has to be set before a connect, which otherwise fails.
  std::shared_ptr<Vo2MasterDevice> make(std::uint8_t venturi = 1, std::uint8_t mask = 3) {
    auto d = std::make_shared<Vo2MasterDevice>(venturi, mask, clock);
    d->set_adapter(hci0);
    return d;
  }

  // A connected device and its status channel.
  std::shared_ptr<Vo2MasterDevice> connected(std::uint8_t venturi = 1, std::uint8_t mask = 3) {
    auto d = make(venturi, mask);
    auto info = drive(d->connect(kVo2MasterId));
    EXPECT_TRUE(info) << info.error();
    // Updates published during the connect are still queued in this receiver. Tests that look at
    // later updates first call next_status once to remove the connect's own.
    status_rx = d->take_status_receiver();
    return d;
  }

  // Reads the device member, which add() does not set. A test has to assign it before calling
  // this.
  std::vector<Bytes> command_writes() const { return testing::vo2master_command_writes(*device); }

  Vo2MasterStatusUpdate next_status() {
    // If no update comes, the expectation records a failure and an empty update is returned, so
    // the test goes on without dereferencing nothing.
    auto update = next_within(*status_rx);
    EXPECT_TRUE(update);
    return update.value_or(Vo2MasterStatusUpdate{});
  }

  // Declared first and therefore destroyed last, after the clock, the fakes and the status
  // receiver of the fixture.
  runtime::Runtime rt{2};
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<testing::FakeCentral> central = std::make_shared<testing::FakeCentral>();
  std::shared_ptr<testing::FakeAdapter> hci0 = central->add_adapter("hci0");
  std::shared_ptr<testing::FakePeripheral> device;
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> status_rx;
};

TEST_F(Vo2MasterDriver, ConnectSendsTheNineCommandsEachFollowedBy200Ms) {
  device = add();
  auto d = make(4, 1);
  // Spawned directly because drive would move the clock by itself, and this test needs to stop it
  // between two commands.
  auto done = runtime::spawn_future(rt.executor(), d->connect(kVo2MasterId));
  // Each write waits 200 ms of the clock before the next one goes out.
  for (std::size_t written = 1; written <= 9; ++written) {
    // The connect runs concurrently, so this waits until it has written the command and gone to
    // sleep. Without it the count could be read too early.
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_EQ(command_writes().size(), written);
    // At 199 ms the pause still holds and nothing more is written; one more millisecond releases
    // it. The ninth command has its pause too, so the connect takes 9 × 200 ms, or 1.8 s of clock
    // time.
    clock->advance(199ms);
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_EQ(command_writes().size(), written);
    clock->advance(1ms);
  }
  auto info = done.get();
  ASSERT_TRUE(info) << info.error();
  // Each command is two little-endian 16-bit numbers, the command and its value. The first two
  // carry the settings given to make: command 3 with venturi 4 and command 20 with mask 1.
  EXPECT_EQ(command_writes(), (std::vector<Bytes>{{3, 0, 4, 0},
                                                  {20, 0, 1, 0},
                                                  {11, 0, 1, 0},
                                                  {32, 0, 1, 0},
                                                  {2, 0, 0, 0},
                                                  {19, 0, 0, 0},
                                                  {4, 0, 0, 0},
                                                  {21, 0, 0, 0},
                                                  {33, 0, 0, 0}}));
  // The firmware text joins two values read from the device, the model number 2.1 and the revision
  // 2.4.1. Battery and serial number are reported as null.
  EXPECT_EQ(json::to_text(*info),
            R"({"id":"C0:FF:EE:00:00:02","name":"VO2 Master 0815","deviceType":"Vo2Master","rssi":-58,)"
            R"("connected":true,"battery":null,"firmwareVersion":"2.1 · fw 2.4.1","serialNumber":null,"hasFtms":false})");
  EXPECT_TRUE(d->connected());
  EXPECT_TRUE(device->subscribed(u::kCommandOutput));
  EXPECT_TRUE(device->subscribed(u::kReference));
  // The data characteristics are left alone until live mode starts; a connect subscribes only to
  // command output and reference.
  EXPECT_FALSE(device->subscribed(u::kVentilatory));

  status_rx = d->take_status_receiver();
  ASSERT_TRUE(status_rx);
  const auto first = next_status();
  EXPECT_FALSE(first.event);
  EXPECT_EQ(first.status.model_number, "2.1");
  // The codes appear as names in the status: venturi 4 is "resting" and mask 1 is "x_small".
  EXPECT_EQ(first.status.venturi, "resting");
  EXPECT_EQ(first.status.mask, "x_small");
  d->teardown();
}

// The number at the start of the text has to be at least 2. "3" passes without a decimal part and
// " 2.7 " passes in spite of its spaces, while "V2" and "-2" are refused. A missing model number
// is not held against the device.
TEST_F(Vo2MasterDriver, TheFirmwareCheckReadsTheModelNumberText) {
  struct Case {
    std::optional<std::string> model;
    bool accepted;
  };
  const Case cases[] = {{"1.9", false}, {"2.0", true}, {"3", true}, {std::nullopt, true}, {"V2", false},
                        {"-2", false},  {" 2.7 ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.value_or("(none)"));
    // The fakes share one device id, so each case gets its own adapter; otherwise a connect could
    // find the device of an earlier case.
    auto adapter = central->add_adapter("hci-" + c.model.value_or("none"));
    hci0 = adapter;
    // The revision text says 2.x either way: only the model number counts.
    auto peripheral = testing::add_fake_vo2master(*adapter, {.model = c.model, .revision = "2.4.1"});
    auto d = make();
    auto result = drive(d->connect(kVo2MasterId));
    if (c.accepted) {
      EXPECT_TRUE(result);
      d->teardown();
    } else {
      ASSERT_FALSE(result);
      // Dereferencing the model is fine here because the case without one is accepted and never
      // reaches this branch. The message quotes the text as the device gave it.
      EXPECT_EQ(result.error(), "VO2 Master firmware " + *c.model +
                                    " is not supported. Ventalora needs firmware 2.x — update the analyzer with "
                                    "the VO2 Master Manager app.");
      EXPECT_FALSE(peripheral->connected());
      // The check happens on an open link, so a refusal has to close it. Otherwise the analyzer
      // would stay occupied by a driver that reports failure.
      EXPECT_EQ(peripheral->calls().back().op, "disconnect");
    }
  }
}

// Walks through the steps of a connect, each failing in turn. Only the missing command
// characteristic leads to a disconnect request; the failed operations return their error without
// one.
TEST_F(Vo2MasterDriver, ConnectFailuresAndTheirTexts) {
  struct Case {
    std::string name;
    std::string op;  // the fake's op that fails, "" for none
    FakeVo2MasterOptions options;
    std::string error;
    bool disconnect_requested;
  };
  const Case cases[] = {
      {"peripherals", "peripherals", {}, "Failed to get peripherals: radio off", false},
      {"connect", "connect", {}, "Failed to connect: radio off", false},
      {"discovery", "discover_services", {}, "Failed to discover services: radio off", false},
      {"notifications", "notifications", {}, "Failed to get notification stream: radio off", false},
      {"properties", "properties", {}, "Failed to get properties: radio off", false},
      {"no command", "", {.command = false}, "Device does not expose the VO2 Master command characteristic", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hci0 = central->add_adapter("hci-" + c.name);
    auto peripheral = testing::add_fake_vo2master(*hci0, c.options);
    // Listing the peripherals is an operation of the adapter, so its failure is set there. The
    // others belong to the device.
    if (c.op == "peripherals") hci0->fail_next("peripherals", "radio off");
    else if (!c.op.empty()) peripheral->fail_next(c.op, "radio off");
    auto d = make();
    auto result = drive(d->connect(kVo2MasterId));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(d->connected());
    EXPECT_EQ(count_op(*peripheral, "disconnect"), c.disconnect_requested ? 1u : 0u);
  }
  // The adapter of the last case is still in use. It has a device, but under another id, hence
  // "not found".
  auto d = make();
  EXPECT_EQ(drive(d->connect("00:00:00:00:00:00")).error(), "Device 00:00:00:00:00:00 not found");
  // This driver is built without make, so it never got an adapter, and the connect ends before
  // touching any radio.
  Vo2MasterDevice without_adapter(1, 3, clock);
  EXPECT_EQ(drive(without_adapter.connect(kVo2MasterId)).error(), "BLE adapter not set. Call scan first.");
}

// By the time the properties are read the loop is already running. A failed connect must end it as
// well, and the closed status channel is the sign that nothing is left to send on it.
TEST_F(Vo2MasterDriver, AFailedPropertiesReadEndsTheLoopItStarted) {
  device = add();
  device->fail_next("properties", "gone");
  auto d = make();
  ASSERT_FALSE(drive(d->connect(kVo2MasterId)));
  auto rx = d->take_status_receiver();
  ASSERT_TRUE(rx);
  EXPECT_TRUE(closed_within(*rx));
}

// Neither subscription is essential: a missing characteristic and a failed subscribe each leave
// one warning, and the connect carries on.
TEST_F(Vo2MasterDriver, WithoutItsCommandOutputTheConnectStillSucceedsAndWarns) {
  testing::LogCapture log{"ventalora_lib::ble::vo2master"};
  device = add({.command_output = false});
  device->fail_next("subscribe", "busy");  // the first subscription is the reference's now
  auto d = connected();
  EXPECT_TRUE(d->connected());
  EXPECT_EQ(log.count("VO2 Master: Characteristic 00001526-1212-efde-1523-785feabcd123 not found"), 1u);
  EXPECT_EQ(log.count("VO2 Master: subscribe 00001531-1212-efde-1523-785feabcd123 failed: busy"), 1u);
  d->teardown();
}

TEST_F(Vo2MasterDriver, AFailedConnectionCommandIsOnlyAWarning) {
  testing::LogCapture log{"ventalora_lib::ble::vo2master"};
  device = add();
  // Hits the first command of the sequence. The rest is skipped, which is why a single write is
  // recorded, yet the device stays connected.
  device->fail_next("write", "rejected");
  auto d = connected();
  EXPECT_TRUE(d->connected());
  EXPECT_EQ(log.count("VO2 Master: connection sequence incomplete: Failed to write command 3: rejected"), 1u);
  EXPECT_TRUE(command_writes().size() == 1u);
  d->teardown();
}

TEST_F(Vo2MasterDriver, UnreadableOrBlankDeviceInformationIsAbsent) {
  testing::LogCapture log{"ventalora_lib::ble::vo2master"};
  // The length is given explicitly because a string built from the bare literal would end at its
  // first NUL and be empty. Two NUL bytes have to count as absent just like a failed read.
  device = add({.model = "2.2", .revision = std::string("\0\0", 2)});
  device->fail_next("read", "timeout");  // the model number
  auto d = connected();
  EXPECT_EQ(log.count("VO2 Master: could not read 00002a24-0000-1000-8000-00805f9b34fb: timeout"), 1u);
  EXPECT_EQ(log.count("VO2 Master model number absent, firmware revision absent"), 1u);
  const auto status = next_status().status;
  EXPECT_FALSE(status.model_number || status.firmware_revision || status.firmware_version);
  // With both texts gone the firmware is unknown, and that is listed first among the reference
  // issues.
  EXPECT_EQ(status.reference_issues.front(), "firmware_unknown");
  d->teardown();
}

TEST_F(Vo2MasterDriver, TheLoopPublishesOutputsReadingsAndDropsButNotBreaths) {
  device = add();
  auto d = connected();
  next_status();  // the connect's

  // Output id 1 with value 2 changes the device state to "recording". The first report of a new
  // state carries an event; the repeat below carries only the status.
  device->notify(u::kCommandOutput, testing::vo2master_output(1, 2));
  auto state = next_status();
  ASSERT_TRUE(state.event);
  EXPECT_EQ(state.event->kind, "state");
  EXPECT_EQ(state.event->message, "State recording");
  EXPECT_EQ(state.status.device_state, "recording");

  device->notify(u::kCommandOutput, testing::vo2master_output(1, 2));  // unchanged: status, no event
  EXPECT_FALSE(next_status().event);

  device->notify(u::kCommandOutput, {1, 0, 2});  // 3 bytes: ignored, nothing published
  device->notify(u::kReference, Bytes(19, 0));   // too short: ignored
  device->notify(u::kReference, Bytes(20, 0));   // invalid "none" reading
  // The two short frames before it published nothing, so the next update in the queue must be the
  // one for the 20-byte reading.
  const auto reference = next_status();
  ASSERT_TRUE(reference.event);
  EXPECT_EQ(reference.event->kind, "calibration");
  EXPECT_EQ(reference.event->message, "none calibration invalid (O2 0.00 %, CO2 0.00 %, 0.0 hPa)");

  device->notify(u::kCommandOutput, testing::vo2master_output(999, 1));  // unknown id: status only
  EXPECT_FALSE(next_status().event);

  // Data records arrive only while live mode runs.
  auto streams = drive(d->start_live({}));
  ASSERT_TRUE(streams);
  device->notify(u::kEnvironment, Bytes(3, 0));
  const auto dropped = next_status();
  EXPECT_FALSE(dropped.event);
  // A record of the wrong length is dropped but counted under its reason, and the new count is
  // published even though there is no event to report.
  EXPECT_EQ(dropped.status.dropped_frames, (std::map<std::string, std::uint32_t>{{"environment_length", 1}}));
  testing::notify_breath(*device);
  auto breath = next_within(streams->breath_rx);
  ASSERT_TRUE(breath);
  EXPECT_EQ(breath->breath_count, 1u);
  // Checked after the breath has arrived, so the loop has already handled it. An update per breath
  // would flood the status channel with unchanged content.
  EXPECT_EQ(status_rx->try_recv().error(), runtime::TryRecv::empty);  // breaths publish nothing
  d->teardown();
}

TEST_F(Vo2MasterDriver, LiveModeSubscribesStartsRecordingAndStopLeavesTheDeviceRecording) {
  device = add();
  auto d = connected();
  // Empties the recorded calls, so the command list below holds what live mode writes and not the
  // nine commands of the connect.
  central->log()->clear();
  auto streams = drive(d->start_live({.raw_wanted = true}));
  ASSERT_TRUE(streams);
  // This device has no raw data to offer: the receiver is absent even when asked for, and the
  // battery channel comes back closed, so a reader ends at once and does not wait forever.
  EXPECT_FALSE(streams->raw_rx);
  EXPECT_TRUE(closed_within(streams->battery_rx));
  EXPECT_EQ(command_writes(), (std::vector<Bytes>{{1, 0, 2, 0}}));
  for (const auto& uuid : {u::kVentilatory, u::kGasExchange, u::kEnvironment}) EXPECT_TRUE(device->subscribed(uuid));

  ASSERT_TRUE(drive(d->stop_live()));
  // Stopping only takes back the three subscriptions. The device goes on recording, and no command
  // is written.
  for (const auto& uuid : {u::kVentilatory, u::kGasExchange, u::kEnvironment}) EXPECT_FALSE(device->subscribed(uuid));
  EXPECT_EQ(command_writes().size(), 1u);  // no stop command

  ASSERT_TRUE(drive(d->start_live({})));
  // The start command is sent again on every start, although the device was never told to stop.
  EXPECT_EQ(command_writes(), (std::vector<Bytes>{{1, 0, 2, 0}, {1, 0, 2, 0}}));
  d->teardown();

  Vo2MasterDevice never_connected(1, 3, clock);
  EXPECT_EQ(drive(never_connected.start_live({})).error(), "Not connected");
  EXPECT_EQ(drive(never_connected.stop_live()).error(), "Not connected");
}

// A breath is put together from several records, so a start between them must not join old parts
// to new ones. The count belongs to the connection and not to the stream: the next breath is
// number 2.
TEST_F(Vo2MasterDriver, AStartDiscardsHalfABreathAndTheCountGoesOn) {
  device = add();
  auto d = connected();
  auto first = drive(d->start_live({}));
  ASSERT_TRUE(first);
  testing::notify_breath(*device);
  ASSERT_EQ(next_within(first->breath_rx)->breath_count, 1u);
  // Two of the three record kinds arrive before the restart and the environment record only after
  // it.
  device->notify(u::kVentilatory, testing::vo2master_ventilatory());
  device->notify(u::kGasExchange, testing::vo2master_gas());

  auto second = drive(d->start_live({}));
  ASSERT_TRUE(second);
  device->notify(u::kEnvironment, testing::vo2master_environment());
  testing::notify_breath(*device);
  const auto breath = next_within(second->breath_rx);
  ASSERT_TRUE(breath);
  EXPECT_EQ(breath->breath_count, 2u);
  d->teardown();
}

TEST_F(Vo2MasterDriver, ANewStartEndsTheEarlierStreamInsteadOfKeepingItOpen) {
  device = add();
  auto d = connected();
  auto first = drive(d->start_live({}));
  ASSERT_TRUE(first);
  auto second = drive(d->start_live({}));
  ASSERT_TRUE(second);
  // A reader still holding the earlier stream sees it close and can finish, while breaths go to
  // the new one alone.
  EXPECT_TRUE(closed_within(first->breath_rx));
  testing::notify_breath(*device);
  EXPECT_TRUE(next_within(second->breath_rx));
  d->teardown();
  EXPECT_TRUE(closed_within(second->breath_rx));
}

// A start must not replace the running channel until both its subscriptions and its command have
// succeeded. The two cases fail one of each, and the first stream then still receives its breath
// as number 1.
TEST_F(Vo2MasterDriver, AFailedStartLeavesTheRunningStreamReceivingBreaths) {
  struct Case {
    std::string op;
    std::string error;
  };
  const Case cases[] = {
      {"subscribe", "Failed to subscribe to 00001527-1212-efde-1523-785feabcd123: busy"},
      {"write", "Failed to write command 1: busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // A new adapter keeps the device of the first case, which has the same id, away from the
    // second.
    hci0 = central->add_adapter("hci-" + c.op);
    device = add();
    auto d = connected();
    auto running = drive(d->start_live({}));
    ASSERT_TRUE(running);
    device->fail_next(c.op, "busy");
    auto failed = drive(d->start_live({}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.error);
    testing::notify_breath(*device);
    const auto breath = next_within(running->breath_rx);
    ASSERT_TRUE(breath) << "the breath was dropped";
    EXPECT_EQ(breath->breath_count, 1u);
    d->teardown();
  }
}

TEST_F(Vo2MasterDriver, AFullBreathChannelHoldsTheLoopBackWithoutLosingBreaths) {
  device = add();
  auto d = connected();
  auto streams = drive(d->start_live({}));
  ASSERT_TRUE(streams);
  // All 105 breaths are sent before the first one is read. The loop has to wait for room when the
  // channel is full; dropping instead would leave a gap in the count from 1 to 105.
  for (int n = 0; n < 105; ++n) testing::notify_breath(*device);
  for (std::uint32_t n = 1; n <= 105; ++n) {
    auto breath = next_within(streams->breath_rx);
    ASSERT_TRUE(breath);
    EXPECT_EQ(breath->breath_count, n);
  }
  d->teardown();
}

TEST_F(Vo2MasterDriver, DisconnectEndsTheLoopAndClosesEveryChannel) {
  device = add();
  auto d = connected();
  auto streams = drive(d->start_live({}));
  ASSERT_TRUE(streams);
  ASSERT_TRUE(drive(d->disconnect()));
  EXPECT_FALSE(d->connected());
  EXPECT_FALSE(device->connected());
  EXPECT_TRUE(closed_within(streams->breath_rx));
  // Updates published before the disconnect can still be queued, and they come out ahead of the
  // end of the channel. They are read off first, so that the next check sees the end itself.
  while (next_within(*status_rx, 100ms)) {
  }
  EXPECT_TRUE(closed_within(*status_rx));
  EXPECT_EQ(drive(d->start_live({})).error(), "Not connected");
  // After a disconnect there is no status to ask for either, so callers must expect an empty
  // result.
  EXPECT_FALSE(d->status());
}

// If the disconnect fails the link may still be up, so the driver keeps saying that it is
// connected and does not forget a device it could not release.
TEST_F(Vo2MasterDriver, AFailedDisconnectLeavesTheRecordAsItWas) {
  device = add();
  auto d = connected();
  device->fail_next("disconnect", "busy");
  EXPECT_EQ(drive(d->disconnect()).error(), "Failed to disconnect: busy");
  EXPECT_TRUE(d->connected());
  d->teardown();
}

TEST_F(Vo2MasterDriver, ChangedSettingsAreToldToTheDeviceAndPublished) {
  device = add();
  auto d = connected();
  next_status();
  device->notify(u::kCommandOutput, testing::vo2master_output(4, 1));
  next_status();
  central->log()->clear();

  ASSERT_TRUE(drive(d->change_settings(4, 1)));
  // Same frames as in the connect: commands 3 and 20 carry the new codes, 4 and 21 follow with
  // value 0. The other five are not repeated.
  EXPECT_EQ(command_writes(), (std::vector<Bytes>{{3, 0, 4, 0}, {20, 0, 1, 0}, {4, 0, 0, 0}, {21, 0, 0, 0}}));
  const auto update = next_status();
  ASSERT_TRUE(update.event);
  // The event comes from the change itself and not from a device output, so it has no output code.
  EXPECT_FALSE(update.event->code);
  EXPECT_EQ(update.event->kind, "settings");
  EXPECT_EQ(update.event->message, "venturi=resting mask=x_small");
  // What the device reported for the old venturi no longer applies, so the echo is empty after a
  // change.
  EXPECT_FALSE(update.status.venturi_echo);
  EXPECT_EQ(d->expected_settings(), (std::pair<std::uint8_t, std::uint8_t>{4, 1}));

  device->fail_next("write", "gone");
  EXPECT_EQ(drive(d->change_settings(2, 0)).error(), "Failed to write command 3: gone");
  // The new codes stay the expected ones although the first write failed. The caller gets the
  // error, but the driver does not go back to 4 and 1.
  EXPECT_EQ(d->expected_settings(), (std::pair<std::uint8_t, std::uint8_t>{2, 0}));
  d->teardown();
}

TEST_F(Vo2MasterDriver, TheManagerReadsOnlyAConnectedVo2Master) {
  BleManager manager(central, clock);
  EXPECT_FALSE(manager.vo2master_status());
  device = add();
  auto d = connected();
  // The same connected driver is placed under another device type. The manager goes by the type in
  // the slot, so it has to report no status.
  manager.place_analyser({DeviceType::Calibre, true, d}, manager.analyser_info());
  EXPECT_FALSE(manager.vo2master_status());
  manager.place_analyser({DeviceType::Vo2Master, true, d}, manager.analyser_info());
  ASSERT_TRUE(manager.vo2master_status());
  EXPECT_EQ(manager.vo2master_status()->model_number, "2.1");
  // Keeps the slot and fills in the device information that goes with it, before the snapshot is
  // asked for.
  manager.place_analyser(manager.analyser_slot(), DeviceInfo{.id = kVo2MasterId, .name = "VO2 Master 0815", .device_type = DeviceType::Vo2Master});
  const auto snapshot = manager.vo2master_snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->event.kind, "snapshot");
  EXPECT_EQ(snapshot->venturi_code, 1);
  EXPECT_EQ(snapshot->mask_code, 3);
  // The slot is still filled afterwards, but the driver is no longer connected, and that is enough
  // for the manager to return neither status nor device.
  d->teardown();
  EXPECT_FALSE(manager.vo2master_status());
  EXPECT_FALSE(manager.vo2master_device());
}

}  // namespace
}  // namespace ventalora::ble
