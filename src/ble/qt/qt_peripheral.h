/*
 * Adapts Qt's signal-driven GATT client to the Peripheral interface by keeping a completion object
 * for each kind of operation in progress. Connecting, disconnecting and discovering have one slot
 * each, while reads, writes and CCCD writes have queues. State falls into two groups: fields
 * grouped with the mutex, and Qt pointers and pending operations that carry no lock and so must be
 * touched on the Bluetooth thread alone.
 */
#pragma once
// One remote device through a QLowEnergyController. Its Qt objects live on
// the Bluetooth thread; the lists the runtime reads (advertisement,
// discovered services, open streams) are copies under a mutex.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include "ble/link/link.h"
#include "ble/qt/ble_thread.h"

namespace ventalora::ble::qt {

// Must already be owned by a shared_ptr when shared_from_this() is called; calling it from the
// constructor throws std::bad_weak_ptr.
class QtPeripheral final : public Peripheral, public std::enable_shared_from_this<QtPeripheral> {
 public:
  QtPeripheral(std::shared_ptr<BleThread> thread, QBluetoothDeviceInfo info, QBluetoothAddress local);
  ~QtPeripheral() override;

  // The adapter saw it again (Bluetooth thread).
  void update(const QBluetoothDeviceInfo& info);

  // Needs no lock because id_ is const.
  std::string id() const override { return id_; }
  BleResult<std::optional<Advertisement>> properties() override;
  BleResult<void> connect() override;
  BleResult<void> disconnect() override;
  BleResult<bool> is_connected() override;
  BleResult<void> discover_services() override;
  std::vector<Service> services() const override;
  BleResult<std::vector<std::uint8_t>> read(const Characteristic& c) override;
  BleResult<void> write(const Characteristic& c, std::span<const std::uint8_t> value, WriteType type) override;
  BleResult<void> subscribe(const Characteristic& c) override;
  BleResult<void> unsubscribe(const Characteristic& c) override;
  BleResult<runtime::Receiver<Notification>> notifications() override;

 private:
  using VoidDone = Done<std::expected<void, std::string>>;
  using BytesDone = Done<std::expected<std::vector<std::uint8_t>, std::string>>;
  // Entries with the same UUID can be told apart only by their place in the queue.
  struct PendingBytes {
    Uuid uuid;
    BytesDone done;
  };
  struct PendingVoid {
    Uuid uuid;
    VoidDone done;
  };

  // Bluetooth thread only.
  QLowEnergyController* controller();
  void on_discovery_finished();
  void watch(QLowEnergyService* service);
  void details_settled(QLowEnergyService* service);
  void service_ready();
  void link_lost(const std::string& why);
  QLowEnergyService* service_of(const Characteristic& c) const;
  BleResult<void> write_cccd(const Characteristic& c, bool on);

  std::shared_ptr<BleThread> thread_;
  const QBluetoothAddress local_;
  const std::string id_;

  // Mutable so that the const services() can lock it.
  mutable std::mutex mutex_;
  QBluetoothDeviceInfo info_;
  std::vector<Service> discovered_;
  std::vector<runtime::Sender<Notification>> streams_;
  // Atomic, so a reader need not take mutex_.
  std::atomic<bool> connected_{false};

  // Bluetooth thread only.
  QLowEnergyController* controller_ = nullptr;
  // Plain pointers: clearing this vector destroys no service object.
  std::vector<QLowEnergyService*> services_;
  std::vector<QLowEnergyService*> details_pending_;  // services still reading their details
  // An optional holds one completion, so assigning over a pending one would drop the earlier
  // caller's.
  std::optional<VoidDone> connecting_;
  std::optional<VoidDone> disconnecting_;
  std::optional<VoidDone> discovering_;
  // Separate queues keep order within each kind of operation, but record none between kinds.
  std::deque<PendingBytes> reads_;
  std::deque<PendingVoid> writes_;
  std::deque<PendingVoid> cccd_writes_;
};

}  // namespace ventalora::ble::qt
