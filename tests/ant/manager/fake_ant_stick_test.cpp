// The scripted stick of the fake-devices program under the real manager: what
// a search finds, the pages its streams receive, the device a bound channel
// locks on to, the end of the streams on cue and the stick pulled out on cue.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/queue_wait.h"
#include "fake_devices/fake_ant.h"
#include "fake_devices/fake_ant_stick.h"
#include "runtime/runtime.h"
#include "support/temp_dir.h"

namespace ventalora::fake_devices {
namespace {

using namespace std::chrono_literals;
using ant::testing::recv_within;

// The limit applies to each single receive, so a helper that reads in a loop may take longer in
// total.
constexpr auto kPatience = 10s;

// Holds one scripted stick and the real manager opened from it. A test that starts a second stick
// must reset the manager first, because start() replaces the stick in place.
class FakeAntStickTest : public ::testing::Test {
 protected:
  void start(FakeAntScenario scenario) {
    // Emplacing destroys the stick of an earlier start, so no manager opened from that one may be
    // alive here.
    stick_.emplace(std::move(scenario));
    auto opened = stick_->open();
    ASSERT_TRUE(opened) << opened.error();
    manager_ = std::move(*opened);
  }
  // Looks the scenario up by name and hands it to the overload above. Both return void because the
  // ASSERT macros leave a function with a plain return.
  void start(std::string_view name) {
    auto scenario = fake_ant_scenario(name);
    ASSERT_TRUE(scenario) << name;
    start(std::move(*scenario));
  }

  // The first update that names its maker.
  template <class Update>
  std::optional<Update> identified(runtime::Receiver<Update>& updates) {
    // An update may come without a maker, so up to 20 are read. A receive that fails ends the
    // search at once, and 20 updates without a name also give nullopt.
    for (int i = 0; i < 20; ++i) {
      auto update = recv_within(updates, kPatience);
      if (!update) return std::nullopt;
      if (update->common.manufacturer_name) return *update;
    }
    return std::nullopt;
  }

  // Declared first and therefore destroyed last, so the executor handed to connect() outlives both
  // the manager and the stick.
  runtime::Runtime runtime_{2, 1};
  std::optional<FakeAntStick> stick_;
  std::unique_ptr<ant::AntManager> manager_;  // dropped before the stick

  void TearDown() override { manager_.reset(); }
};

// Runs one search of a second per scenario and compares device type and number. An empty scenario
// is still a successful search, with an empty list.
TEST_F(FakeAntStickTest, ASearchFindsTheDevicesAroundTheStick) {
  const struct {
    const char* scenario;
    std::vector<std::pair<int, int>> found;  // device type, number
  } cases[] = {
      {"strap-and-meter", {{11, 4660}, {120, 12345}}},
      {"neighbours", {{11, 4660}, {11, 4661}, {120, 12345}}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    start(c.scenario);
    auto found = manager_->scan(1);
    ASSERT_TRUE(found) << found.error();
    std::vector<std::pair<int, int>> devices;
    for (const auto& d : *found) devices.emplace_back(d.device_type, d.device_id);
    // Sorted by type and then number, the order in which the expected lists are written, so the
    // order of the search results does not matter.
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, c.found) << c.scenario;
    // The next start() replaces the stick, so the manager using it has to go first.
    manager_.reset();
  }
}

TEST_F(FakeAntStickTest, ConnectedStreamsReceiveLiveValuesAndTheirMakers) {
  start("strap-and-meter");
  auto streams = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(streams && streams->power && streams->heart_rate);

  auto power = identified(*streams->power);
  ASSERT_TRUE(power);
  EXPECT_EQ(power->common.manufacturer_name, "Wahoo");
  EXPECT_EQ(power->common.serial_number, 123456789u);
  // The simulated values vary, so a range is checked instead of one number.
  EXPECT_GE(power->power_watts, 180);
  EXPECT_LE(power->power_watts, 230);
  EXPECT_TRUE(power->cadence_rpm);

  auto hr = identified(*streams->heart_rate);
  ASSERT_TRUE(hr);
  EXPECT_EQ(hr->common.manufacturer_name, "Garmin");
  EXPECT_EQ(hr->common.serial_number, 87654321u);
  EXPECT_GE(hr->heart_rate_bpm, 118);
  EXPECT_LE(hr->heart_rate_bpm, 125);
}

TEST_F(FakeAntStickTest, ABoundChannelLocksOnToItsDeviceAndTheWildcardToTheFirst) {
  // Both meters of this scenario are in range. Number 4661 must yield the maker of that meter even
  // though another could answer, while 0 accepts any meter and ends up with the other maker.
  const struct {
    std::uint16_t number;
    const char* maker;
  } cases[] = {{4661, "Favero"}, {0, "Wahoo"}};
  for (const auto& c : cases) {
    start("neighbours");
    auto streams = manager_->connect(ant::AntConnectRequest{.want_power = true, .power_device = c.number},
                                     runtime_.executor());
    ASSERT_TRUE(streams && streams->power);
    auto power = identified(*streams->power);
    ASSERT_TRUE(power) << c.number;
    EXPECT_EQ(power->common.manufacturer_name, c.maker) << c.number;
    manager_.reset();
  }
}

// Waits for the end of a stream, skipping the updates before it.
template <class Update>
bool ends(runtime::Receiver<Update>& updates) {
  // Up to 100 pending updates are drained. A receive that fails for another reason than a closed
  // stream, such as running out of time, gives false, and so does a stream still delivering after
  // 100.
  for (int i = 0; i < 100; ++i) {
    auto update = recv_within(updates, kPatience);
    if (!update) return update.error() == runtime::TryRecv::closed;
  }
  return false;
}

// The cue is a file: creating it ends the running streams. The test then removes it, connects
// again and ends that stream by a direct call.
TEST_F(FakeAntStickTest, StreamsEndOnCueAndLaterOnesRunAgain) {
  testing::TempDir dir;
  const auto cue = dir.path() / "end";
  auto scenario = *fake_ant_scenario("strap-and-meter");
  // Set before start(), which moves the scenario into the stick.
  scenario.end_cue = cue;
  start(std::move(scenario));
  auto streams = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(streams && streams->power && streams->heart_rate);
  // Proves that the stream was running before the cue, so the end seen below is caused by it.
  ASSERT_TRUE(recv_within(*streams->power, kPatience));

  // The temporary stream creates the file and closes it at the end of this statement, so the cue
  // is on disk before the waits begin.
  std::ofstream(cue).put('\n');
  EXPECT_TRUE(ends(*streams->power));
  EXPECT_TRUE(ends(*streams->heart_rate));
  // Both channel slots are free again once their streams have ended.
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, ant::kAntChannelCount>{}));

  std::filesystem::remove(cue);
  auto again = manager_->connect(false, true, runtime_.executor());
  ASSERT_TRUE(again && again->heart_rate);
  EXPECT_TRUE(recv_within(*again->heart_rate, kPatience));
  stick_->end_streams();
  EXPECT_TRUE(ends(*again->heart_rate));
}

TEST_F(FakeAntStickTest, AChannelForADeviceNotAroundIsClosedAfterTheSearchTimeOut) {
  auto scenario = *fake_ant_scenario("empty");
  // Shortened so that the close comes well inside the patience of one receive.
  scenario.search_timeout = 300ms;
  start(std::move(scenario));
  auto streams = manager_->connect(false, true, runtime_.executor());
  // Connecting succeeds with nobody around; the missing device shows later, as the end of the
  // stream.
  ASSERT_TRUE(streams && streams->heart_rate);
  EXPECT_TRUE(ends(*streams->heart_rate));
}

TEST(FakeAntOpener, OnTheUnplugCueTheStickIsPulledAndAFreshOneIsFoundOnceTheCueIsGone) {
  testing::TempDir dir;
  const auto cue = dir.path() / "unplug";
  ::setenv("VENTALORA_FAKE_ANT_UNPLUG_CUE", cue.c_str(), 1);
  // The path of the cue has to be in the environment while the opener is made. The variable is
  // unset right after, yet the cue still works below, so the opener keeps the path.
  auto opener = fake_ant_opener("strap-and-meter");
  ::unsetenv("VENTALORA_FAKE_ANT_UNPLUG_CUE");
  ASSERT_TRUE(opener) << opener.error();
  runtime::Runtime runtime{2, 1};

  auto manager = (*opener)();
  ASSERT_TRUE(manager) << manager.error();
  auto streams = (*manager)->connect(true, false, runtime.executor());
  ASSERT_TRUE(streams && streams->power);
  ASSERT_TRUE(recv_within(*streams->power, kPatience));

  // Pulled: the manager's I/O thread ends with the stick's failed read, and
  // the stream with it; no stick is found while the cue is there.
  std::ofstream(cue).put('\n');
  EXPECT_TRUE(ends(*streams->power));
  EXPECT_FALSE((*manager)->io_thread_running());
  EXPECT_EQ((*opener)(), std::unexpected(std::string("No ANT+ USB dongle found")));

  std::filesystem::remove(cue);
  // The same opener is called again and finds a stick, while the manager of the pulled one still
  // exists.
  auto again = (*opener)();
  ASSERT_TRUE(again) << again.error();
  auto streaming = (*again)->connect(true, false, runtime.executor());
  ASSERT_TRUE(streaming && streaming->power);
  EXPECT_TRUE(recv_within(*streaming->power, kPatience));
}

TEST(FakeAntOpener, AnEmptyListIsNoStickAndAnUnknownNameIsRefused) {
  // Blank entries are dropped, so both lists name no scenario. The opener itself is made, and the
  // missing stick is reported when it is called.
  for (const char* none : {"", " , "}) {
    auto opener = fake_ant_opener(none);
    ASSERT_TRUE(opener) << none;
    EXPECT_EQ((*opener)(), std::unexpected(std::string("No ANT+ USB dongle found"))) << none;
  }
  // One unknown name refuses the whole list, already when the opener is made.
  EXPECT_EQ(fake_ant_opener("strap-and-meter,two-straps").error(),
            "Unknown fake ANT scenario: two-straps (known: strap-and-meter, neighbours, empty)");
}

TEST(FakeAntOpener, TheDevicesOfEveryScenarioNamedAreAroundOneStick) {
  auto opener = fake_ant_opener(" empty , strap-and-meter,neighbours ");
  ASSERT_TRUE(opener) << opener.error();
  auto manager = (*opener)();
  ASSERT_TRUE(manager) << manager.error();
  auto found = (*manager)->scan(1);
  ASSERT_TRUE(found) << found.error();
  // The two scenarios list two and three devices, five in all, but the meter 4660 and the strap
  // 12345 are in both, which leaves three.
  EXPECT_EQ(found->size(), 3u);
}

}  // namespace
}  // namespace ventalora::fake_devices
