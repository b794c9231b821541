#pragma once
// A scripted VO2 Master on the fake Bluetooth world, and the bytes of its
// records, for the driver's tests and the live pipeline's.
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "ble/vo2master/vo2master_records.h"
#include "runtime/channel.h"
#include "runtime/manual_clock.h"
#include "support/fake_ble.h"

namespace ventalora::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kVo2MasterId = "C0:FF:EE:00:00:02";

struct FakeVo2MasterOptions {
  std::optional<std::string> model = "2.1";
  std::optional<std::string> revision = "2.4.1";
  std::optional<std::string> name = "VO2 Master 0815";
  bool command = true;         // the command characteristic exists
  bool command_output = true;  // the command output characteristic exists
};

// Adds the device to the adapter: its GATT table, the two text values and
// its advertisement.
inline std::shared_ptr<FakePeripheral> add_fake_vo2master(FakeAdapter& adapter, FakeVo2MasterOptions o = {}) {
  namespace u = ble::vo2master_uuids;
  using namespace ble::props;
  auto device = adapter.add_peripheral(kVo2MasterId, {o.name, {u::base(0x1523)}, {}, -58});
  const ble::Uuid service = u::base(0x1523);
  if (o.command) device->add_characteristic(service, u::kCommand, kWrite);
  if (o.command_output) device->add_characteristic(service, u::kCommandOutput, kNotify);
  device->add_characteristic(service, u::kVentilatory, kNotify);
  device->add_characteristic(service, u::kGasExchange, kNotify);
  device->add_characteristic(service, u::kEnvironment, kNotify);
  device->add_characteristic(service, u::kReference, kNotify);
  const ble::Uuid info = ble::Uuid::sig(0x180A);
  if (o.model) {
    device->add_characteristic(info, u::kModelNumber, kRead);
    device->set_value(u::kModelNumber, Bytes(o.model->begin(), o.model->end()));
  }
  if (o.revision) {
    device->add_characteristic(info, u::kFirmwareRevision, kRead);
    device->set_value(u::kFirmwareRevision, Bytes(o.revision->begin(), o.revision->end()));
  }
  return device;
}

inline std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xff); }
inline std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

// Rf x0.01 /min, Tv x0.01 L, Ve x0.01 L/min.
inline Bytes vo2master_ventilatory(std::uint16_t rf = 1500, std::uint16_t tv = 250, std::uint16_t ve = 3750) {
  return {lo(rf), hi(rf), lo(tv), hi(tv), lo(ve), hi(ve)};
}
// FeO2, FeCO2 x0.01 %, VO2, VCO2 x6 mL/min.
inline Bytes vo2master_gas(std::uint16_t feo2 = 1650, std::uint16_t feco2 = 450, std::uint16_t vo2 = 6000,
                           std::uint16_t vco2 = 4800) {
  Bytes b{lo(feo2), hi(feo2), lo(feco2), hi(feco2), lo(vo2), hi(vo2), lo(vco2), hi(vco2)};
  b.resize(16, 0);
  return b;
}
// Pressure x0.1 hPa, temperature and humidity x0.01.
inline Bytes vo2master_environment(std::uint16_t pressure = 10132, std::uint16_t temperature = 2150,
                                   std::uint16_t humidity = 4000) {
  Bytes b{lo(pressure), hi(pressure), lo(temperature), hi(temperature), lo(humidity), hi(humidity)};
  b.resize(10, 0);
  return b;
}
inline Bytes vo2master_output(std::uint16_t id, std::uint16_t value) {
  return {lo(id), hi(id), lo(value), hi(value)};
}

// The bytes of every command written to the device, in order.
inline std::vector<Bytes> vo2master_command_writes(const FakePeripheral& device) {
  std::vector<Bytes> out;
  for (const auto& c : device.calls()) {
    if (c.op == "write" && c.characteristic == ble::vo2master_uuids::kCommand) out.push_back(c.bytes);
  }
  return out;
}

// Sends one whole breath (ventilatory, gas exchange, environment).
inline void notify_breath(FakePeripheral& device, std::uint16_t rf = 1500) {
  namespace u = ble::vo2master_uuids;
  device.notify(u::kVentilatory, vo2master_ventilatory(rf));
  device.notify(u::kGasExchange, vo2master_gas());
  device.notify(u::kEnvironment, vo2master_environment());
}

// The next item of a channel, waiting up to `limit` of real time; none when
// nothing came or the channel closed.
template <class T>
std::optional<T> next_within(runtime::Receiver<T>& rx, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto item = rx.try_recv();
    if (item) return std::move(*item);
    if (item.error() == runtime::TryRecv::closed) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// True once the channel is closed and drained, within `limit`.
template <class T>
bool closed_within(runtime::Receiver<T>& rx, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto item = rx.try_recv();
    if (!item && item.error() == runtime::TryRecv::closed) return true;
    if (!item) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

template <class T>
boost::asio::awaitable<void> keep_result(boost::asio::awaitable<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

// Runs a driver operation on `executor`, moving the manual clock on by the
// 200 ms command pause whenever the operation sleeps, until it is done.
template <class T, class Executor>
T drive_vo2master(const Executor& executor, runtime::ManualClock& clock, boost::asio::awaitable<T> task) {
  std::optional<T> out;
  auto done = boost::asio::co_spawn(executor, keep_result(std::move(task), &out), boost::asio::use_future);
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (clock.sleepers() > 0) clock.advance(std::chrono::milliseconds(200));
  }
  done.get();
  return std::move(*out);
}

}  // namespace ventalora::testing
