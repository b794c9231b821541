#pragma once
// Our Bluetooth LE central interface: everything the device manager and the
// device drivers ask of the platform's Bluetooth, and nothing more. Every
// call is awaited on the async runtime and gives a value or the library's
// own error text; none of them blocks a thread. Two implementations exist:
// Qt Bluetooth (src/ble/qt) and the scripted fake peripherals of the tests
// (tests/support/fake_ble.h).
//
//   Central      the platform's adapters
//   Adapter      scanning and the peripherals it has seen
//   Peripheral   one remote device: its advertisement, the connection, its
//                GATT services and characteristics, reads, writes,
//                subscriptions and notification streams
//
// Handles are shared pointers: a copy is cheap and every copy refers to the
// same adapter or peripheral. Await each call where it is made: the
// arguments it takes by reference must live until it has answered.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/link/uuid.h"
#include "runtime/channel.h"

namespace ventalora::ble {

template <class T>
using BleResult = boost::asio::awaitable<std::expected<T, std::string>>;

// What a peripheral advertises (advertising and scan-response data merged).
struct Advertisement {
  // The local name's bytes as received: not necessarily UTF-8. Absent when
  // none was advertised.
  std::optional<std::string> local_name;
  std::vector<Uuid> services;
  std::vector<std::pair<Uuid, std::vector<std::uint8_t>>> service_data;
  std::optional<std::int16_t> rssi;  // dBm; absent when not reported
};

// Characteristic property bits, as the GATT declaration carries them.
namespace props {
inline constexpr std::uint8_t kBroadcast = 0x01;
inline constexpr std::uint8_t kRead = 0x02;
inline constexpr std::uint8_t kWriteWithoutResponse = 0x04;
inline constexpr std::uint8_t kWrite = 0x08;
inline constexpr std::uint8_t kNotify = 0x10;
inline constexpr std::uint8_t kIndicate = 0x20;
}  // namespace props

struct Characteristic {
  Uuid uuid;
  Uuid service;  // the service it belongs to
  std::uint8_t properties = 0;

  bool has(std::uint8_t bit) const { return (properties & bit) != 0; }
  bool operator==(const Characteristic&) const = default;
};

struct Service {
  Uuid uuid;
  std::vector<Characteristic> characteristics;
};

// One value a subscribed characteristic sent (a notification or indication).
struct Notification {
  Uuid characteristic;
  std::vector<std::uint8_t> value;
  bool operator==(const Notification&) const = default;
};

enum class WriteType { with_response, without_response };

class Peripheral {
 public:
  virtual ~Peripheral() = default;

  // The device's address: six upper-case two-digit hexadecimal bytes joined
  // by ":" (see address_text). Stable across scans and connects.
  virtual std::string id() const = 0;

  // The latest advertisement; none when the platform holds nothing for it.
  virtual BleResult<std::optional<Advertisement>> properties() = 0;

  virtual BleResult<void> connect() = 0;
  virtual BleResult<void> disconnect() = 0;
  virtual BleResult<bool> is_connected() = 0;

  // Discovers every service and characteristic; services() then lists them.
  virtual BleResult<void> discover_services() = 0;
  // What the last discovery found, in the library's order; empty before.
  virtual std::vector<Service> services() const = 0;

  virtual BleResult<std::vector<std::uint8_t>> read(const Characteristic& c) = 0;
  virtual BleResult<void> write(const Characteristic& c, std::span<const std::uint8_t> value, WriteType type) = 0;
  // Turns notifications (or indications, when the characteristic only
  // indicates) on or off.
  virtual BleResult<void> subscribe(const Characteristic& c) = 0;
  virtual BleResult<void> unsubscribe(const Characteristic& c) = 0;

  // A new stream that receives every notification of every subscribed
  // characteristic of this peripheral from now on; each open stream gets
  // each notification. It ends (the channel closes) when the peripheral
  // disconnects or the library lets go of it.
  virtual BleResult<runtime::Receiver<Notification>> notifications() = 0;
};

using PeripheralHandle = std::shared_ptr<Peripheral>;

class Adapter {
 public:
  virtual ~Adapter() = default;

  // The adapter's own identity (its address where the platform gives one);
  // the same adapter gives the same text in every listing.
  virtual std::string id() const = 0;

  // Scans for every advertising device (no service filter).
  virtual BleResult<void> start_scan() = 0;
  virtual BleResult<void> stop_scan() = 0;
  // Every peripheral seen since scanning started, in the adapter's order.
  virtual BleResult<std::vector<PeripheralHandle>> peripherals() = 0;
};

using AdapterHandle = std::shared_ptr<Adapter>;

class Central {
 public:
  virtual ~Central() = default;
  // The platform's adapters as they are now; the first is the one used.
  virtual BleResult<std::vector<AdapterHandle>> adapters() = 0;
};

// "AA:BB:CC:DD:EE:FF" for the six bytes in the order written.
std::string address_text(std::span<const std::uint8_t, 6> bytes);

}  // namespace ventalora::ble
