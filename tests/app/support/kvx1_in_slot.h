#pragma once
// A scripted KVX-1 connected through its real driver and put straight into
// the Bluetooth manager's analyser slot of a LiveApp, the way connecting it
// from the device screen does.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/support/live_app_fixture.h"
#include "ble/kvx1/kvx1_device.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "runtime/runtime.h"

namespace ventalora::test {

class Kvx1InSlot : public LiveApp {
 protected:
  static constexpr const char* kId = "AA:BB:CC:00:00:42";

  Kvx1InSlot() {
    const ble::Uuid service = ble::Uuid::sig(0xFFF0);
    peripheral->add_characteristic(service, ble::kvx1::kBreath, ble::props::kNotify)
        .add_characteristic(service, ble::kvx1::kCommand, ble::props::kWrite)
        .add_characteristic(service, ble::kvx1::kStatus, ble::props::kNotify)
        .add_characteristic(service, ble::kvx1::kRaw, ble::props::kNotify);
    device->adapter = adapter;
  }

  // Connects the device (its 500 ms wait on the manual clock) and puts it in
  // the slot.
  void connect() {
    auto pending = runtime::spawn_future(rt.executor(), connected_info());
    if (!clock->wait_for_sleepers(1)) throw std::runtime_error("connect did not wait");
    clock->advance(std::chrono::milliseconds(500));
    const ble::DeviceInfo info = pending.get();
    auto manager = ctx.state->ble_manager->lock_blocking();
    manager->place_analyser({ble::DeviceType::Kvx1, true, device, adapter}, info);
  }

  // Calls a command whose body waits on the clock `waits` times for `step`.
  Answer call_waiting(std::string_view name, std::string args, std::chrono::milliseconds step, int waits = 1) {
    auto answer = std::async(std::launch::async, [&] { return call(name, args); });
    for (int i = 0; i < waits; ++i) {
      if (!clock->wait_for_sleepers(1)) return {false, "never waited"};
      clock->advance(step);
    }
    return answer.get();
  }

  std::shared_ptr<ventalora::testing::FakeAdapter> adapter = central->add_adapter("hci0");
  std::shared_ptr<ventalora::testing::FakePeripheral> peripheral = adapter->add_peripheral(kId, {"KVX1-0042", {}, {}, -50});
  std::shared_ptr<ble::Kvx1Device> device = std::make_shared<ble::Kvx1Device>(
      clock, ble::Kvx1DebugLog(ble::kvx1_debug_file_for(ctx.state->db_path), clock));

 private:
  boost::asio::awaitable<ble::DeviceInfo> connected_info() {
    auto info = co_await device->connect(kId);
    if (!info) throw std::runtime_error(info.error());
    co_return *info;
  }
};

}  // namespace ventalora::test
