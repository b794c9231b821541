// The one heart-rate and one power source: who may write, what a takeover,
// a loss and a release leave behind.
#include "pipeline/sensor_hub.h"

#include <gtest/gtest.h>

#include "pipeline/breath_records.h"
#include "pipeline/support/live_fixture.h"

namespace ventalora::test {
namespace {

using pipeline::SensorKind;
using pipeline::SensorOrigin;
using pipeline::SensorSource;

class Hub : public LiveTest {
 protected:
  pipeline::SensorFeed attach(SensorKind kind, SensorSource source) { return run(hub->attach(kind, std::move(source))); }
  pipeline::SensorValues values() { return run(pipeline::read_sensor_values(hub->latest())); }

  std::shared_ptr<pipeline::SensorHub> hub = std::make_shared<pipeline::SensorHub>();
  const SensorSource strap{SensorOrigin::bluetooth, "HRM-Pro 7731", "F0:00:00:00:00:10"};
  const SensorSource ant_meter{SensorOrigin::ant, "ANT+ Power Meter", std::nullopt};
};

TEST_F(Hub, ANewSourceTakesOverItsKindAndTheOldOneIsRefused) {
  auto first = attach(SensorKind::heart_rate, strap);
  auto meter = attach(SensorKind::power, ant_meter);
  ASSERT_TRUE(run(first.heart_rate(130)));
  ASSERT_TRUE(run(meter.power(210, 88.0)));

  auto demo = attach(SensorKind::heart_rate, {SensorOrigin::demo});
  // The takeover cleared the old strap's value; the power meter is untouched.
  EXPECT_EQ(values().hr, std::nullopt);
  EXPECT_EQ(values().power, 210);
  EXPECT_FALSE(first.current());
  EXPECT_FALSE(run(first.heart_rate(131)));
  EXPECT_TRUE(run(demo.heart_rate(72)));
  EXPECT_EQ(values().hr, 72);
  // The old strap's stream ending now is no loss and leaves the demo's value.
  EXPECT_FALSE(run(first.end()));
  EXPECT_EQ(values().hr, 72);
  EXPECT_EQ(hub->source(SensorKind::heart_rate), (SensorSource{SensorOrigin::demo}));
}

TEST_F(Hub, AStreamThatEndsClearsItsValuesAndItsSource) {
  auto meter = attach(SensorKind::power, ant_meter);
  ASSERT_TRUE(run(meter.power(250, 91.0)));
  ASSERT_TRUE(run(meter.power(240, std::nullopt)));
  EXPECT_EQ(values().cadence, 91.0);  // a record without cadence keeps the last one
  EXPECT_TRUE(run(meter.end()));
  EXPECT_EQ(values().power, std::nullopt);
  EXPECT_EQ(values().cadence, std::nullopt);
  EXPECT_EQ(hub->source(SensorKind::power), std::nullopt);
  EXPECT_FALSE(run(meter.power(260, 90.0)));
  EXPECT_FALSE(run(meter.end()));  // told once
}

TEST_F(Hub, AReleasedSourceIsForgottenWithoutALoss) {
  auto feed = attach(SensorKind::heart_rate, strap);
  ASSERT_TRUE(run(feed.heart_rate(118)));
  run(hub->vacate(SensorKind::heart_rate));
  EXPECT_EQ(values().hr, std::nullopt);
  EXPECT_EQ(hub->source(SensorKind::heart_rate), std::nullopt);
  EXPECT_FALSE(run(feed.heart_rate(119)));
  EXPECT_FALSE(run(feed.end()));
}

TEST_F(Hub, ADeviceThatTellsItsNameRenamesItsSourceWhileItIsCurrent) {
  auto old = attach(SensorKind::power, ant_meter);
  old.rename("Wahoo #6789");
  EXPECT_EQ(hub->source(SensorKind::power)->name, "Wahoo #6789");
  auto next = attach(SensorKind::power, strap);
  old.rename("Favero #242");
  EXPECT_EQ(hub->source(SensorKind::power)->name, "HRM-Pro 7731");
}

}  // namespace
}  // namespace ventalora::test
