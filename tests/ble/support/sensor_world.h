#pragma once
// A connected heart-rate strap and power device on scripted fake peripherals,
// their stream drivers in a manager's sensor map, and a hand-turned loop that
// runs the stream tasks, so a test knows each task is waiting before it goes on.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ble/manager/manager.h"
#include "ble/sensors/sensor_stream.h"
#include "runtime/support/loop.h"
#include "support/fake_ble.h"

namespace ventalora::testing {

// A peripheral connected, discovered and subscribed to `notified`.
inline std::shared_ptr<FakePeripheral> subscribed_peripheral(std::string id, const ble::Uuid& service,
                                                             const std::vector<ble::Uuid>& notified,
                                                             std::uint8_t properties = ble::props::kNotify) {
  auto p = std::make_shared<FakePeripheral>(std::move(id));
  for (const auto& uuid : notified) p->add_characteristic(service, uuid, properties);
  auto setup = [&]() -> boost::asio::awaitable<void> {
    (void)co_await p->connect();
    (void)co_await p->discover_services();
    for (const auto& service_entry : p->services()) {
      for (const auto& c : service_entry.characteristics) {
        if (c.has(ble::props::kNotify)) (void)co_await p->subscribe(c);
      }
    }
  };
  runtime::testing::Loop loop;
  loop.settle(loop.start(setup));
  return p;
}

struct SensorWorld {
  runtime::testing::Loop loop;
  ble::BleManager manager;

  std::shared_ptr<FakePeripheral> add_strap(const std::string& id = "AA:BB:CC:DD:EE:01") {
    auto p = subscribed_peripheral(id, ble::uuids::kHeartRateService, {ble::uuids::kHeartRateMeasurement});
    manager.place_sensor({ble::DeviceInfo{.id = id, .name = "Strap", .device_type = ble::DeviceType::HeartRate},
                           std::make_shared<ble::HeartRateStream>(loop.io().get_executor(), p), p});
    return p;
  }

  // The device offers `notified` (the power characteristic first).
  std::shared_ptr<FakePeripheral> add_power(std::optional<ble::PowerSource> source,
                                            const std::vector<ble::Uuid>& notified,
                                            const std::string& id = "AA:BB:CC:DD:EE:02") {
    auto p = subscribed_peripheral(id, ble::uuids::kCyclingPowerService, notified);
    manager.place_sensor({
        ble::DeviceInfo{.id = id, .name = "Crank", .device_type = ble::DeviceType::CyclingPower},
        std::make_shared<ble::PowerStream>(loop.io().get_executor(), p, source, manager.event_log,
                                           manager.power_stats),
        p, source});
    return p;
  }

  // The event log's messages without their time stamps.
  std::vector<std::string> event_lines() const {
    std::vector<std::string> out;
    for (const auto& line : manager.event_log->lines()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }
};

// Everything buffered in a receiver now.
template <class T>
std::vector<T> take_all(runtime::Receiver<T>& rx) {
  std::vector<T> out;
  while (auto item = rx.try_recv()) out.push_back(std::move(*item));
  return out;
}

}  // namespace ventalora::testing
