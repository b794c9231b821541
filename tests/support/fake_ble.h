#pragma once
// Scripted Bluetooth LE peripherals for tests: an implementation of our
// Bluetooth interface (ble/link.h) with no radio. A test builds the world
// (adapters, the devices they see, each device's advertisement and GATT
// table), lets the code under test run against it, pushes notifications
// when it likes, and reads back every call that was made, with its bytes.
//
//   auto central = std::make_shared<FakeCentral>();
//   auto hci0 = central->add_adapter("hci0");
//   auto strap = hci0->add_peripheral("AA:BB:CC:DD:EE:01",
//                                     {.local_name = "Strap", .services = {Uuid::sig(0x180D)}, .rssi = -60});
//   strap->add_characteristic(Uuid::sig(0x180D), Uuid::sig(0x2A37), props::kNotify);
//   strap->set_value(Uuid::sig(0x2A38), {0x01});                 // what a read answers
//   strap->on_write(kControl, [](FakePeripheral& p, auto bytes) { // a scripted reply
//     p.notify(kResponse, {0x80, bytes[0], 0x01});
//   });
//   ... code under test connects, discovers, subscribes ...
//   strap->notify(Uuid::sig(0x2A37), {0x00, 72});                 // to every open stream
//   EXPECT_EQ(central->calls(), (std::vector<BleCall>{...}));     // or strap->calls()
//
// Behaves like a careful platform: reads, writes and subscriptions need a
// connection, a discovered characteristic and the matching property bit;
// notify() reaches streams only while the characteristic is subscribed;
// drop_connection() ends every notification stream and forgets the services
// found, as a lost link does.
// fail_next(op, text) makes the next call of `op` fail with `text`,
// fail_always(op, text) every call until clear_failure(op). The op names are
// those of the call record: "adapters", "start_scan", "stop_scan",
// "peripherals", "properties", "connect", "disconnect", "is_connected",
// "discover_services", "read", "write", "write_without_response",
// "subscribe", "unsubscribe", "notifications". hang_next(op) makes the next
// call of `op` wait unanswered until release(op) (a device that stops
// answering); so far connect, discover_services, properties and subscribe
// can hang. Thread-safe: the code under test may run on the runtime's
// threads while the test thread scripts.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/link/link.h"
#include "runtime/channel.h"

namespace ventalora::testing {

// One call made on the fake world. `on` is the adapter's or peripheral's id
// ("" for the central).
struct BleCall {
  std::string op;
  std::string on;
  std::optional<ble::Uuid> characteristic;
  std::vector<std::uint8_t> bytes;

  bool operator==(const BleCall&) const = default;
};

class FakeCallLog {
 public:
  void add(BleCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<BleCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t count(const std::string& op) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const BleCall& c) { return c.op == op; }));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<BleCall> calls_;
};

// Scripted failures by op name, shared by every fake object.
class FakeFailures {
 public:
  void fail_next(const std::string& op, std::string text) {
    std::lock_guard lock(mutex_);
    once_[op] = std::move(text);
  }
  void fail_always(const std::string& op, std::string text) {
    std::lock_guard lock(mutex_);
    always_[op] = std::move(text);
  }
  void clear_failure(const std::string& op) {
    std::lock_guard lock(mutex_);
    once_.erase(op);
    always_.erase(op);
  }
  void hang_next(const std::string& op) {
    auto [tx, rx] = runtime::channel<bool>(1);
    std::lock_guard lock(mutex_);
    held_[op] = {std::move(tx), std::move(rx)};
  }
  // Lets a hanging call of `op` go on.
  void release(const std::string& op) {
    std::lock_guard lock(mutex_);
    if (auto it = held_.find(op); it != held_.end()) it->second.first.reset();
  }
  // Calls of `op` waiting now.
  bool hanging(const std::string& op) const {
    std::lock_guard lock(mutex_);
    return waiting_.contains(op);
  }

 protected:
  // Waits while a hang of `op` is scripted and not released; the wait ends
  // early when the awaiting task is cancelled.
  boost::asio::awaitable<void> wait_if_held(std::string_view op) {
    std::optional<runtime::Receiver<bool>> rx;
    {
      std::lock_guard lock(mutex_);
      auto it = held_.find(op);
      if (it == held_.end() || !it->second.second) co_return;
      rx = std::move(it->second.second);
      it->second.second.reset();
      waiting_.emplace(op);
    }
    struct Done {
      FakeFailures* self;
      std::string op;
      ~Done() {
        std::lock_guard lock(self->mutex_);
        self->waiting_.erase(op);
      }
    } done{this, std::string(op)};
    (void)co_await rx->recv();  // ends with release(op), or by cancellation
  }

  // The failure text for this call of `op`, if scripted.
  std::optional<std::string> take_failure(const std::string& op) {
    std::lock_guard lock(mutex_);
    if (auto it = once_.find(op); it != once_.end()) {
      std::string text = std::move(it->second);
      once_.erase(it);
      return text;
    }
    if (auto it = always_.find(op); it != always_.end()) return it->second;
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> once_;
  std::map<std::string, std::string> always_;
  std::map<std::string, std::pair<std::optional<runtime::Sender<bool>>, std::optional<runtime::Receiver<bool>>>,
           std::less<>>
      held_;
  std::set<std::string, std::less<>> waiting_;
};

class FakePeripheral final : public ble::Peripheral, public FakeFailures {
 public:
  using WriteHandler = std::function<void(FakePeripheral&, std::span<const std::uint8_t>)>;

  explicit FakePeripheral(std::string id, ble::Advertisement ad = {},
                          std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>())
      : id_(std::move(id)), ad_(std::move(ad)), log_(std::move(log)) {}

  // ---- Script.

  void advertise(ble::Advertisement ad) {
    std::lock_guard lock(mutex_);
    ad_ = std::move(ad);
  }
  // properties() then answers "none", as for a device the platform forgot.
  void hide_advertisement() {
    std::lock_guard lock(mutex_);
    ad_.reset();
  }
  // Adds a characteristic (and its service, the first time) to the GATT
  // table, in the order added; discover_services() reveals the table.
  FakePeripheral& add_characteristic(const ble::Uuid& service, const ble::Uuid& uuid, std::uint8_t properties) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(table_.begin(), table_.end(), [&](const ble::Service& s) { return s.uuid == service; });
    if (it == table_.end()) it = table_.insert(table_.end(), ble::Service{service, {}});
    it->characteristics.push_back({uuid, service, properties});
    return *this;
  }
  // The value a read of the characteristic answers.
  void set_value(const ble::Uuid& uuid, std::vector<std::uint8_t> value) {
    std::lock_guard lock(mutex_);
    values_[uuid] = std::move(value);
  }
  // Runs after each successful write to the characteristic (outside the
  // fake's lock, so it may call notify()).
  void on_write(const ble::Uuid& uuid, WriteHandler handler) {
    std::lock_guard lock(mutex_);
    write_handlers_[uuid] = std::move(handler);
  }
  // Sends a value of a subscribed characteristic to every open stream;
  // false when it is not subscribed (nothing is sent then).
  bool notify(const ble::Uuid& uuid, std::vector<std::uint8_t> value) {
    std::lock_guard lock(mutex_);
    if (!subscribed_.contains(uuid)) return false;
    for (const auto& tx : streams_) (void)tx.try_send(ble::Notification{uuid, value});
    return true;
  }
  // The link is lost: not connected any more, every stream ends, and the
  // services found are forgotten (a connect must discover them again), as
  // the platform forgets them.
  void drop_connection() {
    std::lock_guard lock(mutex_);
    connected_ = false;
    subscribed_.clear();
    streams_.clear();
    discovered_.clear();
  }

  // ---- What happened.

  std::vector<BleCall> calls() const {
    auto all = log_->calls();
    std::erase_if(all, [&](const BleCall& c) { return c.on != id_; });
    return all;
  }
  bool connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  bool subscribed(const ble::Uuid& uuid) const {
    std::lock_guard lock(mutex_);
    return subscribed_.contains(uuid);
  }
  // Notification streams still open (a dropped receiver counts until the
  // next notify or drop_connection).
  std::size_t open_streams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
  }

  // ---- ble::Peripheral.

  std::string id() const override { return id_; }

  ble::BleResult<std::optional<ble::Advertisement>> properties() override {
    record("properties");
    co_await wait_if_held("properties");
    if (auto f = take_failure("properties")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    co_return ad_;
  }

  ble::BleResult<void> connect() override {
    record("connect");
    co_await wait_if_held("connect");
    if (auto f = take_failure("connect")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    connected_ = true;
    co_return std::expected<void, std::string>{};
  }

  ble::BleResult<void> disconnect() override {
    record("disconnect");
    if (auto f = take_failure("disconnect")) co_return std::unexpected(*f);
    drop_connection();
    co_return std::expected<void, std::string>{};
  }

  ble::BleResult<bool> is_connected() override {
    record("is_connected");
    if (auto f = take_failure("is_connected")) co_return std::unexpected(*f);
    co_return connected();
  }

  ble::BleResult<void> discover_services() override {
    record("discover_services");
    co_await wait_if_held("discover_services");
    if (auto f = take_failure("discover_services")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (!connected_) co_return std::unexpected(std::string("Not connected"));
    discovered_ = table_;
    co_return std::expected<void, std::string>{};
  }

  std::vector<ble::Service> services() const override {
    std::lock_guard lock(mutex_);
    return discovered_;
  }

  ble::BleResult<std::vector<std::uint8_t>> read(const ble::Characteristic& c) override {
    record("read", c.uuid);
    if (auto f = take_failure("read")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (auto refused = check(c, ble::props::kRead, "read")) co_return std::unexpected(*refused);
    auto it = values_.find(c.uuid);
    co_return it == values_.end() ? std::vector<std::uint8_t>{} : it->second;
  }

  ble::BleResult<void> write(const ble::Characteristic& c, std::span<const std::uint8_t> value,
                             ble::WriteType type) override {
    const bool with_response = type == ble::WriteType::with_response;
    const std::string op = with_response ? "write" : "write_without_response";
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    record(op, c.uuid, bytes);
    if (auto f = take_failure(op)) co_return std::unexpected(*f);
    WriteHandler handler;
    {
      std::lock_guard lock(mutex_);
      const auto bit = with_response ? ble::props::kWrite : ble::props::kWriteWithoutResponse;
      if (auto refused = check(c, bit, op)) co_return std::unexpected(*refused);
      if (auto it = write_handlers_.find(c.uuid); it != write_handlers_.end()) handler = it->second;
    }
    if (handler) handler(*this, bytes);
    co_return std::expected<void, std::string>{};
  }

  ble::BleResult<void> subscribe(const ble::Characteristic& c) override {
    record("subscribe", c.uuid);
    co_await wait_if_held("subscribe");
    if (auto f = take_failure("subscribe")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (auto refused = check(c, ble::props::kNotify | ble::props::kIndicate, "subscribe")) {
      co_return std::unexpected(*refused);
    }
    subscribed_.insert(c.uuid);
    co_return std::expected<void, std::string>{};
  }

  ble::BleResult<void> unsubscribe(const ble::Characteristic& c) override {
    record("unsubscribe", c.uuid);
    if (auto f = take_failure("unsubscribe")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    if (auto refused = check(c, ble::props::kNotify | ble::props::kIndicate, "unsubscribe")) {
      co_return std::unexpected(*refused);
    }
    subscribed_.erase(c.uuid);
    co_return std::expected<void, std::string>{};
  }

  ble::BleResult<runtime::Receiver<ble::Notification>> notifications() override {
    record("notifications");
    if (auto f = take_failure("notifications")) co_return std::unexpected(*f);
    auto [tx, rx] = runtime::unbounded_channel<ble::Notification>();
    std::lock_guard lock(mutex_);
    if (connected_) streams_.push_back(std::move(tx));  // else the stream is over at once
    co_return std::move(rx);
  }

 private:
  void record(std::string op, std::optional<ble::Uuid> uuid = std::nullopt, std::vector<std::uint8_t> bytes = {}) {
    log_->add({std::move(op), id_, uuid, std::move(bytes)});
  }

  // Why the platform would refuse the operation; called with mutex_ held.
  std::optional<std::string> check(const ble::Characteristic& c, std::uint8_t bits, const std::string& op) const {
    if (!connected_) return "Not connected";
    for (const auto& service : discovered_) {
      for (const auto& known : service.characteristics) {
        if (known.uuid != c.uuid) continue;
        if ((known.properties & bits) == 0) return "Characteristic " + c.uuid.text() + " does not permit " + op;
        return std::nullopt;
      }
    }
    return "Characteristic " + c.uuid.text() + " not discovered";
  }

  std::string id_;
  mutable std::mutex mutex_;
  std::optional<ble::Advertisement> ad_;
  std::shared_ptr<FakeCallLog> log_;
  std::vector<ble::Service> table_;
  std::vector<ble::Service> discovered_;
  std::map<ble::Uuid, std::vector<std::uint8_t>> values_;
  std::map<ble::Uuid, WriteHandler> write_handlers_;
  std::set<ble::Uuid> subscribed_;
  std::vector<runtime::Sender<ble::Notification>> streams_;
  bool connected_ = false;
};

class FakeAdapter final : public ble::Adapter, public FakeFailures {
 public:
  explicit FakeAdapter(std::string id, std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>())
      : id_(std::move(id)), log_(std::move(log)) {}

  // A device in range, listed by peripherals() in the order added.
  std::shared_ptr<FakePeripheral> add_peripheral(std::string id, ble::Advertisement ad = {}) {
    auto p = std::make_shared<FakePeripheral>(std::move(id), std::move(ad), log_);
    std::lock_guard lock(mutex_);
    peripherals_.push_back(p);
    return p;
  }
  // A device scripted elsewhere (a FakeTrainer's, say), made with log() as
  // its call log; listed after those added before.
  void add_existing(std::shared_ptr<FakePeripheral> p) {
    std::lock_guard lock(mutex_);
    peripherals_.push_back(std::move(p));
  }
  const std::shared_ptr<FakeCallLog>& log() const { return log_; }
  // Every device in range, in the order added.
  std::vector<std::shared_ptr<FakePeripheral>> in_range() const {
    std::lock_guard lock(mutex_);
    return peripherals_;
  }
  bool scanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
  }

  std::string id() const override { return id_; }

  ble::BleResult<void> start_scan() override {
    log_->add({"start_scan", id_, {}, {}});
    if (auto f = take_failure("start_scan")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    scanning_ = true;
    co_return std::expected<void, std::string>{};
  }
  ble::BleResult<void> stop_scan() override {
    log_->add({"stop_scan", id_, {}, {}});
    if (auto f = take_failure("stop_scan")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    scanning_ = false;
    co_return std::expected<void, std::string>{};
  }
  ble::BleResult<std::vector<ble::PeripheralHandle>> peripherals() override {
    log_->add({"peripherals", id_, {}, {}});
    if (auto f = take_failure("peripherals")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    co_return std::vector<ble::PeripheralHandle>(peripherals_.begin(), peripherals_.end());
  }

 private:
  std::string id_;
  std::shared_ptr<FakeCallLog> log_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakePeripheral>> peripherals_;
  bool scanning_ = false;
};

class FakeCentral final : public ble::Central, public FakeFailures {
 public:
  std::shared_ptr<FakeAdapter> add_adapter(std::string id) {
    auto a = std::make_shared<FakeAdapter>(std::move(id), log_);
    std::lock_guard lock(mutex_);
    adapters_.push_back(a);
    return a;
  }
  // The adapter is unplugged: no longer listed.
  void remove_adapter(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(adapters_, [&](const auto& a) { return a->id() == id; });
  }

  std::vector<BleCall> calls() const { return log_->calls(); }
  const std::shared_ptr<FakeCallLog>& log() const { return log_; }

  ble::BleResult<std::vector<ble::AdapterHandle>> adapters() override {
    log_->add({"adapters", "", {}, {}});
    if (auto f = take_failure("adapters")) co_return std::unexpected(*f);
    std::lock_guard lock(mutex_);
    co_return std::vector<ble::AdapterHandle>(adapters_.begin(), adapters_.end());
  }

 private:
  std::shared_ptr<FakeCallLog> log_ = std::make_shared<FakeCallLog>();
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeAdapter>> adapters_;
};

}  // namespace ventalora::testing
