#pragma once
// Scripted heart-rate straps, power meters and smart trainers on the fake
// Bluetooth world, and the bytes of their measurements, shared by the
// connect tests, the live pipeline's tests and the fake-devices program.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ble/sensors/sensor_stream.h"
#include "ble/link/uuid.h"
#include "support/fake_ble.h"
#include "support/fake_trainer.h"

namespace ventalora::testing {

// Appends a little-endian 16-bit field.
inline void append_le16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

// Heart Rate Measurement: 8-bit rate, contact detected, one RR interval.
inline std::vector<std::uint8_t> heart_rate_bytes(std::uint8_t bpm, std::optional<std::uint16_t> rr_1024 = {}) {
  std::vector<std::uint8_t> b{static_cast<std::uint8_t>(rr_1024 ? 0x16 : 0x06), bpm};
  if (rr_1024) append_le16(b, *rr_1024);
  return b;
}

// Cycling Power Measurement: power, with crank revolution data when given
// (cumulative revolutions, last event time in 1/1024 s).
inline std::vector<std::uint8_t> cycling_power_bytes(std::int16_t watts, std::optional<std::uint16_t> crank_revs = {},
                                                     std::uint16_t crank_time_1024 = 0) {
  std::vector<std::uint8_t> b;
  append_le16(b, crank_revs ? 0x20 : 0x00);
  append_le16(b, static_cast<std::uint16_t>(watts));
  if (crank_revs) {
    append_le16(b, *crank_revs);
    append_le16(b, crank_time_1024);
  }
  return b;
}

// Indoor Bike Data: instantaneous speed, cadence (0.5 rpm) and power.
inline std::vector<std::uint8_t> indoor_bike_bytes(std::int16_t watts, double cadence_rpm, double speed_kmh = 30.0) {
  std::vector<std::uint8_t> b;
  append_le16(b, 0x0044);  // cadence and power present; speed present (bit 0 clear)
  append_le16(b, static_cast<unsigned>(speed_kmh * 100 + 0.5));
  append_le16(b, static_cast<unsigned>(cadence_rpm * 2 + 0.5));
  append_le16(b, static_cast<std::uint16_t>(watts));
  return b;
}

// A heart-rate strap: the Heart Rate service with its measurement.
inline std::shared_ptr<FakePeripheral> add_fake_strap(FakeAdapter& adapter, std::string id,
                                                      std::optional<std::string> name, std::int16_t rssi = -60) {
  auto p = adapter.add_peripheral(std::move(id), {std::move(name), {ble::uuids::kHeartRateService}, {}, rssi});
  p->add_characteristic(ble::uuids::kHeartRateService, ble::uuids::kHeartRateMeasurement, ble::props::kNotify);
  return p;
}

// A power meter: the Cycling Power service with its measurement.
inline std::shared_ptr<FakePeripheral> add_fake_power_meter(FakeAdapter& adapter, std::string id,
                                                            std::optional<std::string> name, std::int16_t rssi = -62) {
  auto p = adapter.add_peripheral(std::move(id), {std::move(name), {ble::uuids::kCyclingPowerService}, {}, rssi});
  p->add_characteristic(ble::uuids::kCyclingPowerService, ble::uuids::kCyclingPowerMeasurement, ble::props::kNotify);
  return p;
}

// A smart trainer offering only the Fitness Machine service (a FakeTrainer:
// Indoor Bike Data, the features for power target and simulation, the
// Supported Power Range value given (0-2000 W in 1 W steps by default), and
// a control point that answers every request with success).
inline std::shared_ptr<FakePeripheral> add_fake_trainer(
    FakeAdapter& adapter, std::string id, std::optional<std::string> name, std::int16_t rssi = -55,
    std::vector<std::uint8_t> power_range = {0x00, 0x00, 0xD0, 0x07, 0x01, 0x00}) {
  FakeTrainer trainer(std::move(id), {.power_range = std::move(power_range)}, adapter.log());
  trainer.peripheral->advertise({std::move(name), {ble::uuids::kFitnessMachineService}, {}, rssi});
  adapter.add_existing(trainer.peripheral);
  return trainer.peripheral;
}

}  // namespace ventalora::testing
