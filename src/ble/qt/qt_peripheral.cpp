/*
 * Drives one low-energy device through Qt's controller and turns its signals into awaitable
 * results. A call posts a step to the Bluetooth thread; the step parks its completion in a slot or
 * queue, and the matching signal, an error or the loss of the link completes it. The usual order
 * is connect, discover services, then read, write or subscribe. The controller, service objects
 * and waiting exchanges belong to the Bluetooth thread, while the advertisement, the discovered
 * list and the notification streams are shared under the mutex.
 */
#include "ble/qt/qt_peripheral.h"

#include <algorithm>
#include <chrono>

#include <QLowEnergyDescriptor>

#include "ble/qt/qt_convert.h"

namespace ventalora::ble::qt {

namespace {

using namespace std::chrono_literals;
using VoidResult = std::expected<void, std::string>;
using BytesResult = std::expected<std::vector<std::uint8_t>, std::string>;

constexpr auto kConnectLimit = 20s;
constexpr auto kDiscoverLimit = 30s;
constexpr auto kExchangeLimit = 10s;

std::string text_of(const QString& s) { return s.toStdString(); }

// Completes the oldest exchange waiting for this characteristic, if any.
template <class Queue, class Value>
void complete(Queue& queue, const Uuid& uuid, Value value) {
  // Matches by characteristic, oldest first. With reads of A, B and A waiting, a result for A
  // completes the first and leaves B and the second A in order.
  auto it = std::find_if(queue.begin(), queue.end(), [&](const auto& p) { return p.uuid == uuid; });
  if (it == queue.end()) return;
  it->done(std::move(value));
  queue.erase(it);
}

template <class T>
auto fails(std::string text) {
  return [text = std::move(text)]() -> std::expected<T, std::string> { return std::unexpected(text); };
}

}  // namespace

QtPeripheral::QtPeripheral(std::shared_ptr<BleThread> thread, QBluetoothDeviceInfo info, QBluetoothAddress local)
    : thread_(std::move(thread)), local_(local), id_(text_of(info.address().toString().toUpper())), info_(std::move(info)) {}

QtPeripheral::~QtPeripheral() {
  if (controller_ != nullptr) controller_->deleteLater();  // on its own thread
}

// Called on the Bluetooth thread by a new listing while properties() may be reading elsewhere,
// hence the lock. A controller that already exists keeps the device info it was created with.
void QtPeripheral::update(const QBluetoothDeviceInfo& info) {
  std::lock_guard lock(mutex_);
  info_ = info;
}

BleResult<std::optional<Advertisement>> QtPeripheral::properties() {
  // Nothing is awaited while the lock is held, so it is released on the thread that took it.
  std::lock_guard lock(mutex_);
  co_return std::optional<Advertisement>(advertisement_of(info_));
}

BleResult<bool> QtPeripheral::is_connected() { co_return connected_.load(); }

std::vector<Service> QtPeripheral::services() const {
  std::lock_guard lock(mutex_);
  return discovered_;
}

// Each call opens a stream of its own, and every open stream gets a copy of each notification. It
// carries changes from all characteristics of the device, so the receiver has to filter by uuid.
BleResult<runtime::Receiver<Notification>> QtPeripheral::notifications() {
  auto [tx, rx] = runtime::unbounded_channel<Notification>();
  std::lock_guard lock(mutex_);
  // connected_ is checked under the lock because link_lost() clears it before taking the same lock
  // to empty the streams. A sender is thus either refused here or added in time to be cleared;
  // none is left open on a dead link.
  if (connected_.load()) streams_.push_back(std::move(tx));  // else over at once
  co_return std::move(rx);
}

// To be called on the Bluetooth thread. The controller is created once and reused for later
// connections. Its handlers hold only a weak reference, so they do not keep the peripheral alive,
// and they use the controller as context, so they run on its thread and end with it.
QLowEnergyController* QtPeripheral::controller() {
  if (controller_ != nullptr) return controller_;
  QBluetoothDeviceInfo info;
  {
    std::lock_guard lock(mutex_);
    info = info_;
  }
  controller_ = QLowEnergyController::createCentral(info, local_, nullptr);
  std::weak_ptr<QtPeripheral> weak = weak_from_this();
  QObject::connect(controller_, &QLowEnergyController::connected, controller_, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->connected_.store(true);
    // The slot is emptied before its completion is called, so a later signal finds nothing left to
    // complete.
    if (auto done = std::exchange(self->connecting_, std::nullopt)) (*done)(VoidResult{});
  });
  QObject::connect(controller_, &QLowEnergyController::disconnected, controller_, [weak] {
    if (auto self = weak.lock()) self->link_lost("Disconnected");
  });
  QObject::connect(controller_, &QLowEnergyController::errorOccurred, controller_, [weak](QLowEnergyController::Error) {
    auto self = weak.lock();
    if (!self) return;
    const std::string why = text_of(self->controller_->errorString());
    // A controller error fails a waiting connect or discovery. It leaves connected_ and the
    // streams alone; those change with the disconnected signal.
    if (auto done = std::exchange(self->connecting_, std::nullopt)) (*done)(std::unexpected(why));
    if (auto done = std::exchange(self->discovering_, std::nullopt)) (*done)(std::unexpected(why));
  });
  QObject::connect(controller_, &QLowEnergyController::discoveryFinished, controller_, [weak] {
    if (auto self = weak.lock()) self->on_discovery_finished();
  });
  return controller_;
}

// Brings everything tied to the link back to the unconnected state. connected_ goes first, so new
// exchanges are turned away and notifications() adds no more streams. The controller stays for the
// next connect().
void QtPeripheral::link_lost(const std::string& why) {
  connected_.store(false);
  {
    std::lock_guard lock(mutex_);
    streams_.clear();  // every stream ends
    discovered_.clear();
  }
  // The service objects are deleted later because this runs inside a Qt signal, and deleting them
  // on the spot could pull an object from under its own handler.
  for (QLowEnergyService* s : services_) s->deleteLater();
  services_.clear();
  details_pending_.clear();
  // The same event is a success for a waiting disconnect() and a failure for all else: with a
  // disconnect and two reads waiting, the disconnect succeeds and both reads fail with the given
  // reason.
  if (auto done = std::exchange(disconnecting_, std::nullopt)) (*done)(VoidResult{});
  if (auto done = std::exchange(connecting_, std::nullopt)) (*done)(std::unexpected(why));
  if (auto done = std::exchange(discovering_, std::nullopt)) (*done)(std::unexpected(why));
  for (auto& p : reads_) p.done(std::unexpected(why));
  for (auto& p : writes_) p.done(std::unexpected(why));
  for (auto& p : cccd_writes_) p.done(std::unexpected(why));
  reads_.clear();
  writes_.clear();
  cccd_writes_.clear();
}

// Completes at once when the link is up, including while services are being discovered. Otherwise
// the completion waits in connecting_ for the connected signal, an error or the loss of the link.
BleResult<void> QtPeripheral::connect() {
  auto self = shared_from_this();
  auto step = [self](VoidDone done) {
    QLowEnergyController* c = self->controller();
    const auto state = c->state();
    if (state == QLowEnergyController::ConnectedState || state == QLowEnergyController::DiscoveredState ||
        state == QLowEnergyController::DiscoveringState) {
      done(VoidResult{});
      return;
    }
    // There is a single slot, so an earlier caller is told it was replaced instead of being left
    // to its time-out.
    if (self->connecting_) (*self->connecting_)(std::unexpected(std::string("Superseded by a new connect")));
    self->connecting_ = done;
    // If an attempt is already under way no second one is started; the new caller waits for the
    // outcome of the first.
    if (state == QLowEnergyController::UnconnectedState) c->connectToDevice();
  };
  co_return co_await run_on<VoidResult>(thread_->home(), kConnectLimit, step,
                                        fails<void>("Timed out connecting to " + id_));
}

BleResult<void> QtPeripheral::disconnect() {
  auto self = shared_from_this();
  auto step = [self](VoidDone done) {
    // A device that was never connected, or no longer is, counts as disconnected. Otherwise the
    // answer comes from link_lost(), once Qt reports the link closed.
    if (self->controller_ == nullptr || self->controller_->state() == QLowEnergyController::UnconnectedState) {
      done(VoidResult{});
      return;
    }
    self->disconnecting_ = done;
    self->controller_->disconnectFromDevice();
  };
  co_return co_await run_on<VoidResult>(thread_->home(), kExchangeLimit, step,
                                        fails<void>("Timed out disconnecting from " + id_));
}

BleResult<void> QtPeripheral::discover_services() {
  auto self = shared_from_this();
  auto step = [self](VoidDone done) {
    QLowEnergyController* c = self->controller_;
    if (c == nullptr || !self->connected_.load()) {
      done(std::unexpected(std::string("Not connected")));
      return;
    }
    // Stored before discovery goes on, because on_discovery_finished() can complete it within the
    // same call when the device has no services. If a discovery is already running, neither branch
    // below applies and its finished signal completes this caller.
    self->discovering_ = done;
    if (c->state() == QLowEnergyController::DiscoveredState) {
      self->on_discovery_finished();  // already known: read the details again
    } else if (c->state() == QLowEnergyController::ConnectedState) {
      c->discoverServices();
    }
  };
  co_return co_await run_on<VoidResult>(thread_->home(), kDiscoverLimit, step,
                                        fails<void>("Timed out discovering the services of " + id_));
}

// First half of discovery: the service uuids are known, and an object is made for each so its
// characteristics can be read. Objects from an earlier round are dropped first, so services_ holds
// only the current set.
void QtPeripheral::on_discovery_finished() {
  for (QLowEnergyService* s : services_) s->deleteLater();
  services_.clear();
  for (const QBluetoothUuid& uuid : controller_->services()) {
    QLowEnergyService* s = controller_->createServiceObject(uuid, controller_);
    if (s == nullptr) continue;
    services_.push_back(s);
    // Connected before discoverDetails() is called, so that no state change or error goes unheard.
    watch(s);
  }
  // Filled in full before the first request, so an early answer cannot empty it too soon. With
  // three services it goes from 3 to 2 to 1 to 0, and only the last one publishes the result.
  details_pending_ = services_;
  // Without services no signal would ever settle anything, so the empty list is published here.
  if (details_pending_.empty()) {
    service_ready();
    return;
  }
  for (QLowEnergyService* s : services_) s->discoverDetails();
}

// Reached both on success and on every service error. The check of the earlier size keeps an error
// long after discovery, such as a failed read, from publishing the services again: the list is
// then already empty.
void QtPeripheral::details_settled(QLowEnergyService* service) {
  const auto before = details_pending_.size();
  std::erase(details_pending_, service);
  if (before != 0 && details_pending_.empty()) service_ready();
}

// Ties one service object's signals to the waiting exchanges. The service is the context of every
// connection, so its handlers go when it is deleted.
void QtPeripheral::watch(QLowEnergyService* s) {
  std::weak_ptr<QtPeripheral> weak = weak_from_this();
  QObject::connect(s, &QLowEnergyService::stateChanged, s, [weak, s](QLowEnergyService::ServiceState state) {
    auto self = weak.lock();
    if (self && state == QLowEnergyService::RemoteServiceDiscovered) self->details_settled(s);
  });
  QObject::connect(s, &QLowEnergyService::characteristicChanged, s,
                   [weak](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                     auto self = weak.lock();
                     if (!self) return;
                     Notification n{from_qt(c.uuid()), bytes_of(value)};
                     std::lock_guard lock(self->mutex_);
                     // Sends to every stream and drops those whose receiver is gone. This is where
                     // abandoned streams are removed while the link is up.
                     std::erase_if(self->streams_, [&](const runtime::Sender<Notification>& tx) {
                       return tx.try_send(n) == runtime::TrySend::closed;
                     });
                   });
  QObject::connect(s, &QLowEnergyService::characteristicRead, s,
                   [weak](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                     if (auto self = weak.lock()) complete(self->reads_, from_qt(c.uuid()), BytesResult(bytes_of(value)));
                   });
  QObject::connect(s, &QLowEnergyService::characteristicWritten, s,
                   [weak](const QLowEnergyCharacteristic& c, const QByteArray&) {
                     if (auto self = weak.lock()) complete(self->writes_, from_qt(c.uuid()), VoidResult{});
                   });
  // The signal names a descriptor, but the waiting writes are filed under their characteristic, so
  // the owner is looked up first.
  QObject::connect(s, &QLowEnergyService::descriptorWritten, s,
                   [weak, s](const QLowEnergyDescriptor& d, const QByteArray&) {
                     auto self = weak.lock();
                     if (!self) return;
                     // The characteristic whose configuration this is.
                     for (const QLowEnergyCharacteristic& c : s->characteristics()) {
                       if (c.clientCharacteristicConfiguration() != d) continue;
                       complete(self->cccd_writes_, from_qt(c.uuid()), VoidResult{});
                       return;
                     }
                   });
  QObject::connect(s, &QLowEnergyService::errorOccurred, s, [weak, s](QLowEnergyService::ServiceError error) {
    auto self = weak.lock();
    if (!self) return;
    // A service whose details cannot all be read (a descriptor that needs
    // pairing, say) is listed with what was found.
    self->details_settled(s);
    // The error signal does not say which characteristic it concerns, so the exchange that has
    // waited longest in the queue takes it. An empty queue is normal, as errors also come up
    // during discovery.
    auto fail_first = [](auto& queue, const std::string& why) {
      if (queue.empty()) return;
      queue.front().done(std::unexpected(why));
      queue.pop_front();
    };
    switch (error) {
      case QLowEnergyService::CharacteristicReadError:
        fail_first(self->reads_, "Failed to read characteristic");
        break;
      case QLowEnergyService::CharacteristicWriteError:
        fail_first(self->writes_, "Failed to write characteristic");
        break;
      case QLowEnergyService::DescriptorWriteError:
        fail_first(self->cccd_writes_, "Failed to write descriptor");
        break;
      // This error does not tell the kind of exchange, so the oldest of each queue fails: with two
      // reads and one write waiting, the first read and the write fail and the second read stays.
      case QLowEnergyService::OperationError:
        fail_first(self->reads_, "Operation failed");
        fail_first(self->writes_, "Operation failed");
        fail_first(self->cccd_writes_, "Operation failed");
        break;
      default:
        break;
    }
  });
}

// Second half of discovery: copies what the service objects hold into plain values that other
// threads may read through services().
void QtPeripheral::service_ready() {
  std::vector<Service> found;
  for (QLowEnergyService* s : services_) {
    Service service{from_qt(s->serviceUuid()), {}};
    for (const QLowEnergyCharacteristic& c : s->characteristics()) {
      // Keeps the low eight property bits, the width of the property field in the Bluetooth
      // standard: read (0x02) with notify (0x10) is stored as 0x12.
      service.characteristics.push_back(
          {from_qt(c.uuid()), service.uuid, static_cast<std::uint8_t>(c.properties().toInt() & 0xff)});
    }
    found.push_back(std::move(service));
  }
  {
    std::lock_guard lock(mutex_);
    discovered_ = std::move(found);
  }
  // Called after the list is stored, so a caller resumed from discover_services() finds it filled.
  if (auto done = std::exchange(discovering_, std::nullopt)) (*done)(VoidResult{});
}

// Null when no service object matches. If a device has two services with the same uuid, the first
// one found is used.
QLowEnergyService* QtPeripheral::service_of(const Characteristic& c) const {
  const QBluetoothUuid wanted = to_qt(c.service);
  for (QLowEnergyService* s : services_) {
    if (s->serviceUuid() == wanted) return s;
  }
  return nullptr;
}

BleResult<std::vector<std::uint8_t>> QtPeripheral::read(const Characteristic& c) {
  auto self = shared_from_this();
  auto step = [self, c](BytesDone done) {
    // A lost link, an unknown service and an unknown characteristic all end in an invalid
    // characteristic here, and so in the same "not found" error.
    QLowEnergyService* s = self->connected_.load() ? self->service_of(c) : nullptr;
    const QLowEnergyCharacteristic qc = s ? s->characteristic(to_qt(c.uuid)) : QLowEnergyCharacteristic();
    if (!qc.isValid()) {
      done(std::unexpected("Characteristic " + c.uuid.text() + " not found"));
      return;
    }
    // Queued before the request goes out, so its result or error signal has an entry to complete.
    self->reads_.push_back({c.uuid, done});
    s->readCharacteristic(qc);
  };
  co_return co_await run_on<BytesResult>(thread_->home(), kExchangeLimit, step,
                                         fails<std::vector<std::uint8_t>>("Timed out reading " + c.uuid.text()));
}

BleResult<void> QtPeripheral::write(const Characteristic& c, std::span<const std::uint8_t> value, WriteType type) {
  auto self = shared_from_this();
  // The value is copied into the step, which runs later on another thread and must not depend on
  // the caller's span.
  auto step = [self, c, bytes = byte_array(value), type](VoidDone done) {
    QLowEnergyService* s = self->connected_.load() ? self->service_of(c) : nullptr;
    const QLowEnergyCharacteristic qc = s ? s->characteristic(to_qt(c.uuid)) : QLowEnergyCharacteristic();
    if (!qc.isValid()) {
      done(std::unexpected("Characteristic " + c.uuid.text() + " not found"));
      return;
    }
    if (type == WriteType::without_response) {
      s->writeCharacteristic(qc, bytes, QLowEnergyService::WriteWithoutResponse);
      done(VoidResult{});  // nothing comes back for such a write
      return;
    }
    self->writes_.push_back({c.uuid, done});
    s->writeCharacteristic(qc, bytes, QLowEnergyService::WriteWithResponse);
  };
  co_return co_await run_on<VoidResult>(thread_->home(), kExchangeLimit, step,
                                        fails<void>("Timed out writing " + c.uuid.text()));
}

BleResult<void> QtPeripheral::subscribe(const Characteristic& c) { return write_cccd(c, true); }
BleResult<void> QtPeripheral::unsubscribe(const Characteristic& c) { return write_cccd(c, false); }

// Turns notifications on or off by writing the characteristic's configuration descriptor. It
// completes when the device confirms that write; the values themselves arrive through the streams
// of notifications().
BleResult<void> QtPeripheral::write_cccd(const Characteristic& c, bool on) {
  auto self = shared_from_this();
  auto step = [self, c, on](VoidDone done) {
    QLowEnergyService* s = self->connected_.load() ? self->service_of(c) : nullptr;
    const QLowEnergyCharacteristic qc = s ? s->characteristic(to_qt(c.uuid)) : QLowEnergyCharacteristic();
    if (!qc.isValid()) {
      done(std::unexpected("Characteristic " + c.uuid.text() + " not found"));
      return;
    }
    // A characteristic without this descriptor can be neither subscribed nor unsubscribed.
    const QLowEnergyDescriptor cccd = qc.clientCharacteristicConfiguration();
    if (!cccd.isValid()) {
      done(std::unexpected("Characteristic " + c.uuid.text() + " cannot notify"));
      return;
    }
    QByteArray value = QLowEnergyCharacteristic::CCCDDisable;
    if (on) {
      // Notification is preferred where both are offered; a characteristic with indicate alone
      // gets the indication value.
      value = (qc.properties() & QLowEnergyCharacteristic::Notify) ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                                   : QLowEnergyCharacteristic::CCCDEnableIndication;
    }
    self->cccd_writes_.push_back({c.uuid, done});
    s->writeDescriptor(cccd, value);
  };
  co_return co_await run_on<VoidResult>(thread_->home(), kExchangeLimit, step,
                                        fails<void>("Timed out configuring " + c.uuid.text()));
}

}  // namespace ventalora::ble::qt
