#pragma once
// The few USB operations the ANT stick needs, as an interface of our own. The
// libusb implementation lives in libusb_usb.cpp; tests use a scripted fake.
//
// Lifetimes: a device or an open handle keeps its context alive, so the handle
// alone can be moved to another thread. Destroying a handle closes the device.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace ventalora::ant {

// USB failure kinds, with libusb's error codes where it has one.
enum class UsbError {
  io,              // -1
  invalid_param,   // -2
  access,          // -3
  no_device,       // -4
  not_found,       // -5
  busy,            // -6
  timeout,         // -7
  overflow,        // -8
  pipe,            // -9
  interrupted,     // -10
  no_mem,          // -11
  not_supported,   // -12
  bad_descriptor,  // no libusb code
  other,           // any other code
};

// The text shown for a failure kind, e.g. "Access denied (insufficient permissions)".
std::string_view usb_error_text(UsbError error);

// The failure kind of a (negative) libusb error code.
UsbError usb_error_from_code(int code);

template <class T>
using UsbResult = std::expected<T, UsbError>;

// The outcome of a bulk transfer from libusb's return code and the bytes moved:
// a time-out or interruption after moving at least one byte is a success.
UsbResult<std::size_t> usb_transfer_result(int code, std::size_t moved);

struct UsbIds {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
};

// An open device.
class UsbHandle {
 public:
  virtual ~UsbHandle() = default;
  // Detaches a kernel driver bound to the interface; true when one was
  // detached, false when none was bound or the platform has no such drivers.
  virtual UsbResult<bool> detach_kernel_driver(int number) = 0;
  virtual UsbResult<void> claim_interface(int number) = 0;
  virtual UsbResult<void> release_interface(int number) = 0;
  virtual UsbResult<void> reset_device() = 0;
  virtual UsbResult<void> set_configuration(int value) = 0;
  // Every endpoint address of the active configuration: each interface, each
  // alternate setting of it and each endpoint of that, in descriptor order.
  virtual UsbResult<std::vector<std::uint8_t>> active_config_endpoints() = 0;
  virtual UsbResult<void> clear_halt(std::uint8_t endpoint) = 0;
  // Bulk transfers return the bytes moved (see usb_transfer_result). A read from
  // an address without bit 7 set, or a write to one with it, is `invalid_param`.
  virtual UsbResult<std::size_t> bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                            std::chrono::milliseconds timeout) = 0;
  virtual UsbResult<std::size_t> bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds timeout) = 0;
};

// A device of the bus list, not yet open.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  // Vendor and product id from the device descriptor.
  virtual UsbResult<UsbIds> ids() = 0;
  virtual UsbResult<std::unique_ptr<UsbHandle>> open() = 0;
};

// A library context.
class UsbContext {
 public:
  virtual ~UsbContext() = default;
  // The attached devices in the library's order.
  virtual UsbResult<std::vector<std::unique_ptr<UsbDevice>>> devices() = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual UsbResult<std::shared_ptr<UsbContext>> init() = 0;
};

}  // namespace ventalora::ant
