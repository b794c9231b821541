#pragma once
// The devices of the running program as the live pipeline sees them: the
// Bluetooth manager's analyser and sensors, and the demo devices' flags.
// Starting a preview gathers the streams here and hands them over whole.
#include <memory>

#include "ble/manager/manager.h"
#include "demo/demo_devices.h"
#include "pipeline/live_devices.h"
#include "pipeline/sensor_hub.h"
#include "runtime/async_mutex.h"

namespace ventalora::app {

class DeviceManagers final : public pipeline::LiveDevices {
 public:
  DeviceManagers(runtime::Shared<ble::BleManager> ble, const demo::DemoDevices* demo,
                 std::shared_ptr<const pipeline::SensorHub> sensors = nullptr)
      : ble_(std::move(ble)), demo_(demo), sensors_(std::move(sensors)) {}

  // Holds the Bluetooth manager across the analyser's whole start sequence.
  boost::asio::awaitable<std::expected<pipeline::PreviewStreams, std::string>> start_streams(
      bool record_raw) override;
  boost::asio::awaitable<std::expected<void, std::string>> stop_streams() override;
  boost::asio::awaitable<bool> analyser_link_lost() override;
  boost::asio::awaitable<pipeline::DeviceRecords> recording_devices() override;

 private:
  runtime::Shared<ble::BleManager> ble_;
  const demo::DemoDevices* demo_;  // null: no demo device runs
  std::shared_ptr<const pipeline::SensorHub> sensors_;  // null: no sensor feeds
};

}  // namespace ventalora::app
