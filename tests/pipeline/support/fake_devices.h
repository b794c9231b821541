#pragma once
// Scripted devices for the live pipeline: an analyser and sensors whose
// channels the test feeds, and the records a recording reads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ble/support/fake_drivers.h"
#include "pipeline/live_devices.h"

namespace ventalora::test {

using FakeAnalyser = testing::FakeAnalyserDriver;
using FakeSensor = testing::FakeSensorDriver;

class FakeDevices final : public pipeline::LiveDevices {
 public:
  boost::asio::awaitable<std::expected<pipeline::PreviewStreams, std::string>> start_streams(
      bool record_raw) override;
  boost::asio::awaitable<std::expected<void, std::string>> stop_streams() override;
  boost::asio::awaitable<bool> analyser_link_lost() override;
  boost::asio::awaitable<pipeline::DeviceRecords> recording_devices() override;

  struct Analyser {
    std::shared_ptr<FakeAnalyser> driver;
    ble::DeviceInfo info;
    bool connected = true;
  };
  struct Sensor {
    std::shared_ptr<FakeSensor> driver;
    ble::DeviceInfo info;
  };

  std::optional<Analyser> analyser;
  std::vector<Sensor> sensors;
  pipeline::DemoFlags demo;
  // The sources a recording names; none without a hub.
  std::shared_ptr<const pipeline::SensorHub> hub;
};

}  // namespace ventalora::test
