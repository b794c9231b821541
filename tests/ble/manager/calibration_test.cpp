// Calibrating the analyser in the slot: which analysers may be calibrated,
// and the KVX-1 and Calibre steps byte for byte with their waits.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/manager/calibration.h"

#include "ble/calibre/calibre_device.h"
#include "ble/kvx1/kvx1_device.h"
#include "ble/calibre/calibre_protocol.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "ble/support/analyser_world.h"
#include "ble/support/fake_drivers.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using testing::AnalyserWorld;
using testing::FakePeripheral;
using testing::LogCapture;
using testing::next_of;
using Strings = std::vector<std::string>;

const Uuid kService = Uuid::sig(0xFFF0);

// Offers one KVX-1 and one Calibre, each as a scripted peripheral and as the driver that talks to
// it. Nothing is connected yet: a test connects the driver it needs and builds the AnalyserSlot by
// hand, so it can also hand over slots that are incomplete.
class Calibration : public ::testing::Test {
 protected:
  Calibration() {
    kvx1_peripheral->add_characteristic(kService, kvx1::kBreath, props::kNotify)
        .add_characteristic(kService, kvx1::kCommand, props::kWriteWithoutResponse);
    calibre_peripheral->add_characteristic(kService, calibre::kBreath, props::kNotify)
        .add_characteristic(kService, calibre::kCommand, props::kWrite)
        .add_characteristic(kService, calibre::kPasscode, props::kWrite);
    // connect is given only an address, so each driver needs the adapter that holds the
    // peripherals added above.
    kvx1->adapter = calibre->adapter = world.adapter;
  }

  // These names replace the UUIDs in world.calls(), as in "write CALIBRE_COMMAND 05". The world
  // must stay the first member, because the peripherals and drivers below are initialised from its
  // adapter and clock.
  AnalyserWorld world{{{kvx1::kCommand, "KVX1_COMMAND"},
                       {kvx1::kBreath, "KVX1_BREATH"},
                       {calibre::kCommand, "CALIBRE_COMMAND"},
                       {calibre::kBreath, "CALIBRE_BREATH"}}};
  std::shared_ptr<FakePeripheral> kvx1_peripheral = world.adapter->add_peripheral("AA:00:00:00:00:01", {"KVX1-1", {}, {}, {}});
  std::shared_ptr<FakePeripheral> calibre_peripheral =
      world.adapter->add_peripheral("AA:00:00:00:00:02", {"CALIBRE-2", {}, {}, {}});
  std::shared_ptr<Kvx1Device> kvx1 = std::make_shared<Kvx1Device>(world.clock);
  std::shared_ptr<CalibreDevice> calibre =
      std::make_shared<CalibreDevice>(world.clock, parse_calibre_passcode("00000000"));
  // Both captures are references to objects that outlive the fixture, so a test clears its log
  // just before the step whose lines it compares.
  LogCapture& kvx1_log = LogCapture::lasting("ventalora_lib::ble::kvx1");
  LogCapture& calibre_log = LogCapture::lasting("ventalora_lib::ble::calibre");
};

TEST_F(Calibration, OnlyAConnectedKvx1OrCalibreIsCalibrated) {
  struct Case {
    AnalyserSlot slot;
    std::string error;
  };
  // A slot lists the device type, the connected flag, the driver and the adapter. The last three
  // rows show that the flag alone is not enough: a missing driver, or one without a link, still
  // gives "Not connected".
  const Case cases[] = {
      {{}, "No spirometry device connected"},
      {{DeviceType::Vo2Master, true, std::make_shared<testing::FakeAnalyserDriver>(), nullptr},
       "The VO2 Master (firmware 2.x) is calibrated against a gas tank with the VO2 Master Manager app. Ventalora "
       "reads its calibration status instead."},
      {{DeviceType::Kvx1, true, nullptr, nullptr}, "Not connected"},
      {{DeviceType::Kvx1, true, kvx1, nullptr}, "Not connected"},      // no link yet
      {{DeviceType::Calibre, true, calibre, nullptr}, "Not connected"},
  };
  // Taken by value, so each call gets a slot of its own that is not const.
  for (auto c : cases) {
    auto r = world.run(calibrate_analyser(c.slot));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(world.calls().empty());  // nothing was sent anywhere
}

TEST_F(Calibration, Kvx1SendsFreshAirRecalibrationAndWaitsEightSeconds) {
  ASSERT_TRUE(world.run(kvx1->connect("AA:00:00:00:00:01")));
  auto streams = world.run(kvx1->start_live({}));
  ASSERT_TRUE(streams);
  // Connecting and starting live mode have left calls and log lines of their own. They are removed
  // here so that the exact lists below hold the calibration alone.
  world.clear();
  kvx1_log.clear();
  AnalyserSlot slot{DeviceType::Kvx1, true, kvx1, world.adapter};
  const auto before = world.clock->utc_now();
  auto done = world.run(calibrate_analyser(slot));
  ASSERT_TRUE(done) << done.error();
  // The result is the time of completion on the world's clock, the same clock the driver was built
  // with, so the difference is exactly the wait.
  EXPECT_EQ(*done - before, std::chrono::seconds(8));
  EXPECT_EQ(world.calls(), (Strings{"write_without_response KVX1_COMMAND 10", "wait 8000ms"}));
  EXPECT_EQ(kvx1_log.texts(), Strings{"KVX-1: sending CMD_FRC (fresh-air recalibration)"});
  // The breath stream is untouched.
  ASSERT_TRUE(kvx1_peripheral->notify(kvx1::kBreath, std::vector<std::uint8_t>(28, 0)));
  // The stream opened before the calibration still delivers: 28 zero bytes arrive on it as a
  // breath.
  EXPECT_TRUE(next_of(world.rt, streams->breath_rx));

  // The link is still up, so this failure comes from the write, and the peripheral's own text is
  // kept after the name of the command.
  kvx1_peripheral->fail_next("write_without_response", "refused");
  EXPECT_EQ(world.run(calibrate_analyser(slot)).error(), "Failed to write CMD_FRC: refused");
}

TEST_F(Calibration, CalibreLeavesLiveModeCalibratesThirtySecondsAndResumes) {
  ASSERT_TRUE(world.run(calibre->connect("AA:00:00:00:00:02")));
  auto streams = world.run(calibre->start_live({}));
  ASSERT_TRUE(streams);
  world.clear();
  calibre_log.clear();
  AnalyserSlot slot{DeviceType::Calibre, true, calibre, world.adapter};
  const auto before = world.clock->utc_now();
  auto done = world.run(calibrate_analyser(slot));
  ASSERT_TRUE(done) << done.error();
  // 500 ms after the stop command plus 30,000 ms of calibration make 30,500 ms.
  EXPECT_EQ(*done - before, std::chrono::milliseconds(30'500));
  // The breath characteristic is unsubscribed before the stop command, and the live command at the
  // end is not followed by a new subscribe.
  EXPECT_EQ(world.calls(), (Strings{"unsubscribe CALIBRE_BREATH", "write CALIBRE_COMMAND 05", "wait 500ms",
                                    "write CALIBRE_COMMAND 03", "wait 30000ms", "write CALIBRE_COMMAND 01"}));
  EXPECT_EQ(calibre_log.texts(),
            (Strings{"Stopped live stream for calibration", "Sending CMD_STOP (0x05)...", "Sending CMD_CALIBRATE (0x03)...",
                     "Waiting 30 seconds for calibration...", "Sending CMD_LIVE (0x01) to resume measurement mode...",
                     "Calibration complete, device back in measurement mode"}));
  // Calibration gives up the sending end of the breath stream, so the receiver from the first
  // start_live is finished and a restart has to hand out a new one.
  EXPECT_FALSE(calibre->breath_sender.has_value());
  // The device measures again, but its breaths are not subscribed until the
  // next start of live mode.
  EXPECT_FALSE(calibre_peripheral->notify(calibre::kBreath, std::vector<std::uint8_t>(34, 0)));
  auto restarted = world.run(calibre->start_live({}));
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(calibre_peripheral->notify(calibre::kBreath, std::vector<std::uint8_t>(34, 0)));
  EXPECT_TRUE(next_of(world.rt, restarted->breath_rx));
}

TEST_F(Calibration, EachRefusedCalibreWriteNamesItsStep) {
  // Live mode is not started: the three commands are written in the same order without it.
  ASSERT_TRUE(world.run(calibre->connect("AA:00:00:00:00:02")));
  const std::pair<std::uint8_t, std::string> cases[] = {
      {calibre::kCmdStop, "Failed to write stop command: refused"},
      {calibre::kCmdCalibrate, "Failed to write calibrate command: refused"},
      {calibre::kCmdLive, "Failed to write live command after calibration: refused"},
  };
  for (const auto& [refused, error] : cases) {
    // The write before the refused one arms the failure.
    std::uint8_t previous = refused == calibre::kCmdStop ? 0 : refused == calibre::kCmdCalibrate ? calibre::kCmdStop
                                                                                                 : calibre::kCmdCalibrate;
    // fail_next hits the very next write, so it must be armed between two commands. For kCmdLive,
    // previous is kCmdCalibrate: when that byte is written the handler arms the failure, and the
    // live command after it is refused. Each round replaces the handler, and previous is captured
    // by value because the handler outlives the round.
    calibre_peripheral->on_write(calibre::kCommand, [previous](FakePeripheral& p, auto bytes) {
      if (bytes[0] == previous) p.fail_next("write", "refused");
    });
    // The stop command is the first write, so no earlier one can arm its failure.
    if (previous == 0) calibre_peripheral->fail_next("write", "refused");
    AnalyserSlot slot{DeviceType::Calibre, true, calibre, world.adapter};
    auto r = world.run(calibrate_analyser(slot));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), error);
    // Whichever step fails, breaths are left unsubscribed.
    EXPECT_FALSE(calibre_peripheral->subscribed(calibre::kBreath));
  }
}

}  // namespace
}  // namespace ventalora::ble
