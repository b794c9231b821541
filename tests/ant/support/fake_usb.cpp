/*
 * Plays a USB bus in memory so that stick code can run without hardware. FakeUsb::init gives a
 * context over the devices still plugged in, the context lists them as FakeEntry objects, and
 * opening an entry gives a FakeHandle. Entries and handles share ownership of the FakeDevice,
 * which holds both the test's script and the record of calls. One mutex guards that state between
 * the test and the thread doing the transfers, and one condition variable wakes whoever waits for
 * a change.
 */
#include "ant/support/fake_usb.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace ventalora::ant::testing {

// Stays outside the unnamed namespace because the header befriends this very name. Inside it, this
// would be a different class without access to the private members.
class FakeHandle final : public UsbHandle {
 public:
  explicit FakeHandle(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
  ~FakeHandle() override {
    std::lock_guard lock(device_->mutex_);
    device_->calls_.push_back("close");
    --device_->open_handles_;
    device_->changed_.notify_all();
  }

  UsbResult<bool> detach_kernel_driver(int number) override {
    std::lock_guard lock(device_->mutex_);
    device_->calls_.push_back(fmt::format("detach_kernel_driver {}", number));
    // Reports whether a driver was bound and unbinds it in one step: after bind_kernel_driver the
    // first call gives true, the next false.
    return std::exchange(device_->kernel_driver_bound_, false);
  }
  UsbResult<void> claim_interface(int number) override {
    std::lock_guard lock(device_->mutex_);
    device_->calls_.push_back(fmt::format("claim {}", number));
    // The call is already recorded, so failed claims show up in calls() too. A pulled device
    // answers before the scripted failures are looked at and uses none of them up.
    if (device_->pulled_) return std::unexpected(UsbError::no_device);
    if (auto error = FakeDevice::take(device_->claim_failures_)) return std::unexpected(*error);
    return {};
  }
  UsbResult<void> release_interface(int number) override {
    std::lock_guard lock(device_->mutex_);
    device_->calls_.push_back(fmt::format("release {}", number));
    if (device_->pulled_) return std::unexpected(UsbError::no_device);
    return {};
  }
  UsbResult<void> reset_device() override {
    device_->record("reset");
    return {};
  }
  UsbResult<void> set_configuration(int value) override {
    device_->record(fmt::format("set_configuration {}", value));
    return {};
  }
  UsbResult<std::vector<std::uint8_t>> active_config_endpoints() override {
    std::lock_guard lock(device_->mutex_);
    if (auto error = FakeDevice::take(device_->config_failures_)) return std::unexpected(*error);
    return device_->endpoints_;
  }
  UsbResult<void> clear_halt(std::uint8_t endpoint) override {
    device_->record(fmt::format("clear_halt {:02X}", endpoint));
    return {};
  }
  UsbResult<std::size_t> bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                    std::chrono::milliseconds) override {
    std::lock_guard lock(device_->mutex_);
    if (device_->pulled_) return std::unexpected(UsbError::no_device);
    // A failed write returns before the record and the responder, so it neither appears in
    // writes() nor triggers a reply.
    if (auto error = FakeDevice::take(device_->write_failures_)) return std::unexpected(*error);
    device_->writes_.push_back({endpoint, {data.begin(), data.end()}});
    if (device_->responder_) {
      // The responder runs with the mutex held, so it must not call this device's own locking
      // methods such as push_read. Its replies are queued before the write returns.
      for (auto& reply : device_->responder_(data)) device_->incoming_.emplace_back(std::move(reply));
    }
    device_->changed_.notify_all();
    return data.size();
  }
  UsbResult<std::size_t> bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds timeout) override {
    std::unique_lock lock(device_->mutex_);
    device_->read_endpoints_.insert(endpoint);
    // A held read ignores its time-out and ends with a timeout error once released. Anything
    // queued meanwhile stays for the next read.
    if (device_->reads_held_) {
      device_->blocked_in_read_ = true;
      // Wakes wait_blocked_in_read, which shares this condition variable.
      device_->changed_.notify_all();
      device_->changed_.wait(lock, [&] { return !device_->reads_held_; });
      device_->blocked_in_read_ = false;
      return std::unexpected(UsbError::timeout);
    }
    device_->changed_.wait_for(lock, timeout, [&] { return !device_->incoming_.empty() || device_->pulled_; });
    // Tested before the queue, because the wait also ends when the device is pulled.
    if (device_->pulled_) return std::unexpected(UsbError::no_device);
    if (device_->incoming_.empty()) return std::unexpected(UsbError::timeout);
    auto next = std::move(device_->incoming_.front());
    device_->incoming_.pop_front();
    if (auto* error = std::get_if<UsbError>(&next)) return std::unexpected(*error);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(next);
    // One queued item serves one read. The item has left the queue already, so bytes beyond the
    // buffer are dropped: 70 bytes read into a buffer of 64 return 64, and the last 6 do not come
    // back.
    const std::size_t n = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    return n;
  }

 private:
  std::shared_ptr<FakeDevice> device_;
};

class FakeEntry final : public UsbDevice {
 public:
  explicit FakeEntry(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
  UsbResult<UsbIds> ids() override {
    std::lock_guard lock(device_->mutex_);
    if (auto error = FakeDevice::take(device_->ids_failures_)) return std::unexpected(*error);
    return device_->ids_;
  }
  UsbResult<std::unique_ptr<UsbHandle>> open() override {
    {
      std::lock_guard lock(device_->mutex_);
      device_->calls_.push_back("open");
      if (device_->pulled_) return std::unexpected(UsbError::no_device);
      if (auto error = FakeDevice::take(device_->open_failures_)) return std::unexpected(*error);
      // Counted here and not in the handle's constructor; the handle's destructor takes it back.
      // Failed opens return earlier and leave the count alone.
      ++device_->open_handles_;
    }
    return std::make_unique<FakeHandle>(device_);
  }

 private:
  std::shared_ptr<FakeDevice> device_;
};

namespace {
class FakeContext final : public UsbContext {
 public:
  explicit FakeContext(std::vector<std::shared_ptr<FakeDevice>> devices) : devices_(std::move(devices)) {}
  UsbResult<std::vector<std::unique_ptr<UsbDevice>>> devices() override {
    std::vector<std::unique_ptr<UsbDevice>> entries;
    for (auto& device : devices_) entries.push_back(device->entry());
    return entries;
  }

 private:
  std::vector<std::shared_ptr<FakeDevice>> devices_;
};

// Lets init succeed while listing the devices fails, so a test can tell list_error from
// init_error.
class FailingContext final : public UsbContext {
 public:
  explicit FailingContext(UsbError error) : error_(error) {}
  UsbResult<std::vector<std::unique_ptr<UsbDevice>>> devices() override { return std::unexpected(error_); }

 private:
  UsbError error_;
};
}  // namespace

// The caller must hold the mutex, since this does not lock. Each call uses up one failure: with
// two queued, the first two calls fail in the order pushed and the third goes through.
std::optional<UsbError> FakeDevice::take(std::deque<UsbError>& failures) {
  if (failures.empty()) return std::nullopt;
  UsbError error = failures.front();
  failures.pop_front();
  return error;
}

// Takes the mutex itself. Methods that already hold it push to calls_ directly, as std::mutex
// cannot be locked twice by one thread.
void FakeDevice::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void FakeDevice::fail_ids(UsbError error) {
  std::lock_guard lock(mutex_);
  ids_failures_.push_back(error);
}
void FakeDevice::fail_open(UsbError error) {
  std::lock_guard lock(mutex_);
  open_failures_.push_back(error);
}
void FakeDevice::fail_claim(UsbError error) {
  std::lock_guard lock(mutex_);
  claim_failures_.push_back(error);
}
void FakeDevice::fail_active_config(UsbError error) {
  std::lock_guard lock(mutex_);
  config_failures_.push_back(error);
}
void FakeDevice::fail_write(UsbError error) {
  std::lock_guard lock(mutex_);
  write_failures_.push_back(error);
}
void FakeDevice::bind_kernel_driver() {
  std::lock_guard lock(mutex_);
  kernel_driver_bound_ = true;
}
void FakeDevice::set_endpoints(std::vector<std::uint8_t> addresses) {
  std::lock_guard lock(mutex_);
  endpoints_ = std::move(addresses);
}

void FakeDevice::respond(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}
void FakeDevice::push_read(std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  incoming_.emplace_back(std::move(bytes));
  changed_.notify_all();
}
void FakeDevice::push_read_error(UsbError error) {
  std::lock_guard lock(mutex_);
  // Errors share the queue with data, so a read sees this one only after the items pushed before
  // it.
  incoming_.emplace_back(error);
  changed_.notify_all();
}
void FakeDevice::pull() {
  std::lock_guard lock(mutex_);
  pulled_ = true;
  incoming_.clear();
  changed_.notify_all();
}
bool FakeDevice::pulled() const {
  std::lock_guard lock(mutex_);
  return pulled_;
}
void FakeDevice::hold_reads() {
  std::lock_guard lock(mutex_);
  // Nothing is notified, so a read already waiting for data carries on as before; the hold catches
  // reads that start later.
  reads_held_ = true;
}
void FakeDevice::release_reads() {
  std::lock_guard lock(mutex_);
  reads_held_ = false;
  changed_.notify_all();
}
bool FakeDevice::wait_blocked_in_read(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return blocked_in_read_; });
}

std::vector<std::string> FakeDevice::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<FakeWrite> FakeDevice::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}
std::set<std::uint8_t> FakeDevice::read_endpoints() const {
  std::lock_guard lock(mutex_);
  return read_endpoints_;
}
int FakeDevice::open_handles() const {
  std::lock_guard lock(mutex_);
  return open_handles_;
}
bool FakeDevice::wait_writes(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Counts all successful writes since the device was made, not new ones: after 3 writes, waiting
  // for 3 returns at once. To wait for one more, pass 4.
  return changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count; });
}

// shared_from_this needs a device owned by a shared_ptr, as add() makes it; on a plain local
// object it throws std::bad_weak_ptr.
std::unique_ptr<UsbDevice> FakeDevice::entry() { return std::make_unique<FakeEntry>(shared_from_this()); }

std::shared_ptr<FakeDevice> FakeUsb::add(UsbIds ids) {
  devices.push_back(std::make_shared<FakeDevice>(ids));
  return devices.back();
}

UsbResult<std::shared_ptr<UsbContext>> FakeUsb::init() {
  if (init_error) return std::unexpected(*init_error);
  if (list_error) return std::make_shared<FailingContext>(*list_error);
  std::vector<std::shared_ptr<FakeDevice>> plugged;
  for (const auto& device : devices) {
    if (!device->pulled()) plugged.push_back(device);
  }
  return std::make_shared<FakeContext>(std::move(plugged));
}

}  // namespace ventalora::ant::testing
