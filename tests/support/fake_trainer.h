#pragma once
// A scripted smart trainer on a fake peripheral (fake_ble.h): the Fitness
// Machine service with its Control Point, Feature, Supported Power Range and
// Indoor Bike Data, and optionally a Cycling Power Control Point. Each write
// to the Control Point is answered (80 op code) as the test scripted it:
// confirmed, refused with a result code, or not at all.
//
//   FakeTrainer trainer("AA:BB:CC:DD:EE:10");
//   trainer.answer(0x05, {0x05, 0x01});   // "control not permitted" once, then success
//   trainer.answer_others(std::nullopt);  // every other request stays unanswered
//   ... code under test ...
//   EXPECT_EQ(trainer.control_point_writes(), (Writes{{0x05, 0xC8, 0x00}, {0x00}, ...}));
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "ble/sensors/cycling_power_control.h"
#include "ble/trainer/ftms_protocol.h"
#include "ble/sensors/sensor_stream.h"
#include "support/fake_ble.h"

namespace ventalora::testing {

using Writes = std::vector<std::vector<std::uint8_t>>;

// Target Setting Features with the ERG and simulation bits.
inline std::vector<std::uint8_t> trainer_features(std::uint32_t target_features = 0x00002008) {
  std::vector<std::uint8_t> v(8, 0);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<std::uint8_t>(target_features >> (8 * i));
  return v;
}

struct FakeTrainerOptions {
  bool control_point = true;  // false: a Fitness Machine service without a Control Point
  std::uint8_t control_point_properties = ble::props::kWrite | ble::props::kIndicate;
  std::optional<std::vector<std::uint8_t>> features = trainer_features();  // none: no Feature characteristic
  std::optional<std::vector<std::uint8_t>> power_range;                    // none: no range characteristic
  bool cycling_power_control_point = false;
  bool fitness_machine = true;  // false: a plain power meter (no Fitness Machine service)
  // An Indoor Bike Data value the trainer sends just before each answer
  // (while the request waits for it); none when empty.
  std::vector<std::uint8_t> bike_data_before_answer;
};

class FakeTrainer {
 public:
  using Options = FakeTrainerOptions;

  explicit FakeTrainer(std::string id = "AA:BB:CC:DD:EE:10", Options options = {},
                       std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>())
      : peripheral(std::make_shared<FakePeripheral>(std::move(id), ble::Advertisement{}, std::move(log))) {
    using namespace ble;
    const Uuid ftms = uuids::kFitnessMachineService;
    if (options.cycling_power_control_point) {
      peripheral->add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerMeasurement, props::kNotify)
          .add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerControlPoint,
                              props::kWrite | props::kIndicate);
    }
    if (options.fitness_machine) {
      peripheral->add_characteristic(ftms, uuids::kIndoorBikeData, props::kNotify);
      if (options.control_point) {
        peripheral->add_characteristic(ftms, uuids::kFitnessMachineControlPoint, options.control_point_properties);
      }
      if (options.features) {
        peripheral->add_characteristic(ftms, uuids::kFitnessMachineFeature, props::kRead);
        peripheral->set_value(uuids::kFitnessMachineFeature, *options.features);
      }
      if (options.power_range) {
        peripheral->add_characteristic(ftms, uuids::kSupportedPowerRange, props::kRead);
        peripheral->set_value(uuids::kSupportedPowerRange, *options.power_range);
      }
    }
    auto script = script_;
    peripheral->on_write(uuids::kFitnessMachineControlPoint,
                         [script, bike_data = options.bike_data_before_answer](FakePeripheral& p,
                                                                               std::span<const std::uint8_t> bytes) {
                           if (bytes.empty()) return;
                           const std::uint8_t op = bytes[0];
                           if (!bike_data.empty()) p.notify(uuids::kIndoorBikeData, bike_data);
                           if (auto code = script->next(op)) {
                             p.notify(uuids::kFitnessMachineControlPoint, {ftms_op::kResponseCode, op, *code});
                           }
                         });
  }

  // Connects and discovers, as the connect of a power device has done
  // before the setup runs; subscribes to its power characteristics.
  void connect() {
    boost::asio::io_context io;
    auto p = peripheral;
    auto steps = [p]() -> boost::asio::awaitable<void> {
      (void)co_await p->connect();
      (void)co_await p->discover_services();
      for (const auto& service : p->services()) {
        for (const auto& c : service.characteristics) {
          if (c.uuid == ble::uuids::kIndoorBikeData || c.uuid == ble::uuids::kCyclingPowerMeasurement) {
            (void)co_await p->subscribe(c);
          }
        }
      }
    };
    boost::asio::co_spawn(io, steps, boost::asio::detached);
    io.run();
  }

  // The next answers to requests with this op code, in order; none stands
  // for silence. Once they are used up, answer_others applies.
  void answer(std::uint8_t op, std::vector<std::optional<std::uint8_t>> codes) {
    std::lock_guard lock(script_->mutex);
    auto& queue = script_->queued[op];
    queue.insert(queue.end(), codes.begin(), codes.end());
  }
  // The answer to every request without a queued one; success at first.
  void answer_others(std::optional<std::uint8_t> code) {
    std::lock_guard lock(script_->mutex);
    script_->otherwise = code;
  }

  // Every value written to the Control Point, in order.
  Writes control_point_writes() const { return writes_to(ble::uuids::kFitnessMachineControlPoint); }

  Writes writes_to(const ble::Uuid& uuid) const {
    Writes out;
    for (const auto& call : peripheral->calls()) {
      if (call.op == "write" && call.characteristic == uuid) out.push_back(call.bytes);
    }
    return out;
  }

  std::shared_ptr<FakePeripheral> peripheral;

 private:
  struct Script {
    std::mutex mutex;
    std::map<std::uint8_t, std::deque<std::optional<std::uint8_t>>> queued;
    std::optional<std::uint8_t> otherwise = 0x01;

    std::optional<std::uint8_t> next(std::uint8_t op) {
      std::lock_guard lock(mutex);
      auto& queue = queued[op];
      if (queue.empty()) return otherwise;
      auto code = queue.front();
      queue.pop_front();
      return code;
    }
  };
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

}  // namespace ventalora::testing
