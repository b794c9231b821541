#pragma once
// A scripted fake of the USB interface: a bus of fake devices, each of which
// records what is done to it and answers as the test scripts it. Reads return
// what the test pushed, waiting up to the read time-out for it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ant/stick/usb.h"

namespace ventalora::ant::testing {

inline constexpr UsbIds kStickIds{0x0FCF, 0x1008};

struct FakeWrite {
  std::uint8_t endpoint = 0;
  std::vector<std::uint8_t> bytes;
};

class FakeDevice : public std::enable_shared_from_this<FakeDevice> {
 public:
  explicit FakeDevice(UsbIds ids = kStickIds) : ids_(ids) {}

  // Script. Failures queue up: the next calls of that kind fail with them in turn.
  void fail_ids(UsbError error);
  void fail_open(UsbError error);
  void fail_claim(UsbError error);
  void fail_active_config(UsbError error);
  void fail_write(UsbError error);
  void set_endpoints(std::vector<std::uint8_t> addresses);
  // A kernel driver holds interface 0 until detached.
  void bind_kernel_driver();

  // What the stick reports: each push is the result of one read.
  void push_read(std::vector<std::uint8_t> bytes);
  void push_read_error(UsbError error);
  // Answers each written frame with reads (the stick's replies), queued in order.
  using Responder = std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;
  void respond(Responder responder);
  // The stick is pulled out, for good: as libusb does for a removed device,
  // every transfer (a read waiting now included), claim, release and open
  // fails with "no device" from now on, and the bus no longer lists it.
  void pull();
  bool pulled() const;
  // While held, a read blocks (whatever its time-out) until released.
  void hold_reads();
  void release_reads();
  bool wait_blocked_in_read(std::chrono::milliseconds timeout);

  // Record. Calls read like "open", "detach_kernel_driver 0", "claim 0", "release 0", "reset",
  // "set_configuration 1", "clear_halt 82", "close"; writes and reads are kept apart.
  std::vector<std::string> calls() const;
  std::vector<FakeWrite> writes() const;
  std::set<std::uint8_t> read_endpoints() const;
  int open_handles() const;
  bool wait_writes(std::size_t count, std::chrono::milliseconds timeout);

  // The UsbDevice view of this fake, for the fake bus.
  std::unique_ptr<UsbDevice> entry();

 private:
  friend class FakeHandle;
  friend class FakeEntry;
  static std::optional<UsbError> take(std::deque<UsbError>& failures);
  void record(std::string call);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  UsbIds ids_;
  std::deque<UsbError> ids_failures_, open_failures_, claim_failures_, config_failures_, write_failures_;
  std::vector<std::uint8_t> endpoints_;
  std::deque<std::variant<std::vector<std::uint8_t>, UsbError>> incoming_;
  bool reads_held_ = false;
  bool pulled_ = false;
  bool kernel_driver_bound_ = false;
  Responder responder_;
  bool blocked_in_read_ = false;
  std::vector<std::string> calls_;
  std::vector<FakeWrite> writes_;
  std::set<std::uint8_t> read_endpoints_;
  int open_handles_ = 0;
};

// The fake bus: its devices in list order.
class FakeUsb : public UsbBackend {
 public:
  std::optional<UsbError> init_error;
  std::optional<UsbError> list_error;
  std::vector<std::shared_ptr<FakeDevice>> devices;

  std::shared_ptr<FakeDevice> add(UsbIds ids = kStickIds);
  UsbResult<std::shared_ptr<UsbContext>> init() override;
};

}  // namespace ventalora::ant::testing
