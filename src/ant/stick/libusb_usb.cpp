// The only file that includes libusb.h.
#include "ant/stick/libusb_usb.h"

#include <climits>
#include <utility>

#include <libusb.h>

namespace ventalora::ant {

namespace {

// Bit 7 of an endpoint address gives the direction: 0x81 has it set and is read from, 0x01 has it
// clear and is written to.
constexpr std::uint8_t kEndpointDirIn = LIBUSB_ENDPOINT_IN;

// Owns the libusb context; every device and handle holds a reference so the
// context outlives them.
struct Context {
  libusb_context* raw = nullptr;
  ~Context() {
    if (raw != nullptr) libusb_exit(raw);
  }
};

// Only negative codes are failures; zero and positive ones count as success.
UsbResult<void> check(int code) {
  if (code < 0) return std::unexpected(usb_error_from_code(code));
  return {};
}

unsigned int timeout_ms(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return 1;  // 0 would mean "wait forever" to libusb
  // A plain cast could wrap: with a 32-bit unsigned int, 4294967296 ms would become 0, the endless
  // wait avoided above.
  if (timeout.count() > UINT_MAX) return UINT_MAX;
  return static_cast<unsigned int>(timeout.count());
}

// libusb takes the length as an int, so a larger buffer is capped and the returned byte count can
// be smaller than the buffer.
int transfer_length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

class LibusbHandle final : public UsbHandle {
 public:
  LibusbHandle(std::shared_ptr<Context> context, libusb_device_handle* raw)
      : context_(std::move(context)), raw_(raw) {}
  // The destructor body runs before context_ is released, so the handle is closed while its libusb
  // context still exists.
  ~LibusbHandle() override { libusb_close(raw_); }

  // Asks first whether a driver is bound, so true means that this call detached one. A platform
  // without support for the question counts as having no driver rather than as a failure.
  UsbResult<bool> detach_kernel_driver(int number) override {
    const int active = libusb_kernel_driver_active(raw_, number);
    if (active == LIBUSB_ERROR_NOT_SUPPORTED || active == 0) return false;
    if (active < 0) return std::unexpected(usb_error_from_code(active));
    if (int rc = libusb_detach_kernel_driver(raw_, number); rc < 0) {
      if (rc == LIBUSB_ERROR_NOT_FOUND) return false;  // gone meanwhile
      return std::unexpected(usb_error_from_code(rc));
    }
    return true;
  }
  UsbResult<void> claim_interface(int number) override { return check(libusb_claim_interface(raw_, number)); }
  UsbResult<void> release_interface(int number) override {
    return check(libusb_release_interface(raw_, number));
  }
  UsbResult<void> reset_device() override { return check(libusb_reset_device(raw_)); }
  UsbResult<void> set_configuration(int value) override {
    return check(libusb_set_configuration(raw_, value));
  }

  // Walks interfaces, alternate settings and endpoints in nested loops. Repeated addresses are
  // kept: one interface with two settings of two endpoints each gives four entries.
  UsbResult<std::vector<std::uint8_t>> active_config_endpoints() override {
    libusb_config_descriptor* config = nullptr;
    if (int rc = libusb_get_active_config_descriptor(libusb_get_device(raw_), &config); rc < 0) {
      return std::unexpected(usb_error_from_code(rc));
    }
    std::vector<std::uint8_t> addresses;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& interface = config->interface[i];
      for (int a = 0; a < interface.num_altsetting; ++a) {
        const libusb_interface_descriptor& setting = interface.altsetting[a];
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
          addresses.push_back(setting.endpoint[e].bEndpointAddress);
        }
      }
    }
    // The loops read through pointers into this libusb allocation, so it is freed only after the
    // addresses have been copied out.
    libusb_free_config_descriptor(config);
    return addresses;
  }

  UsbResult<void> clear_halt(std::uint8_t endpoint) override {
    return check(libusb_clear_halt(raw_, endpoint));
  }

  // libusb picks the direction from the address, so a mismatched address would
  // turn a read into a write: refuse it.
  UsbResult<std::size_t> bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                    std::chrono::milliseconds timeout) override {
    if (endpoint & kEndpointDirIn) return std::unexpected(UsbError::invalid_param);
    int moved = 0;
    // libusb takes a non-const buffer but does not write to it on an OUT transfer.
    int rc = libusb_bulk_transfer(raw_, endpoint, const_cast<unsigned char*>(data.data()),
                                  transfer_length(data.size()), &moved, timeout_ms(timeout));
    // moved can be above zero even when rc is an error, so both are passed on: a time-out after 10
    // bytes gives 10, one after 0 bytes gives the error. The guard keeps a negative count from
    // turning into a huge size_t.
    return usb_transfer_result(rc, moved > 0 ? static_cast<std::size_t>(moved) : 0);
  }

  UsbResult<std::size_t> bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds timeout) override {
    // The mirror of the check in bulk_write: with an OUT address libusb would send the buffer's
    // contents to the device instead of filling it.
    if (!(endpoint & kEndpointDirIn)) return std::unexpected(UsbError::invalid_param);
    int moved = 0;
    int rc = libusb_bulk_transfer(raw_, endpoint, buffer.data(), transfer_length(buffer.size()), &moved,
                                  timeout_ms(timeout));
    return usb_transfer_result(rc, moved > 0 ? static_cast<std::size_t>(moved) : 0);
  }

 private:
  std::shared_ptr<Context> context_;
  libusb_device_handle* raw_;
};

class LibusbDevice final : public UsbDevice {
 public:
  // Takes a reference of its own on the libusb device, matched by the unref in the destructor, so
  // the wrapper stays valid after devices() frees the list.
  LibusbDevice(std::shared_ptr<Context> context, libusb_device* raw)
      : context_(std::move(context)), raw_(libusb_ref_device(raw)) {}
  ~LibusbDevice() override { libusb_unref_device(raw_); }

  UsbResult<UsbIds> ids() override {
    libusb_device_descriptor descriptor{};
    if (int rc = libusb_get_device_descriptor(raw_, &descriptor); rc < 0) {
      return std::unexpected(usb_error_from_code(rc));
    }
    return UsbIds{descriptor.idVendor, descriptor.idProduct};
  }

  // The handle shares the context and keeps no pointer to this object, so it can outlive the
  // device wrapper it was opened from.
  UsbResult<std::unique_ptr<UsbHandle>> open() override {
    libusb_device_handle* handle = nullptr;
    if (int rc = libusb_open(raw_, &handle); rc < 0) return std::unexpected(usb_error_from_code(rc));
    return std::make_unique<LibusbHandle>(context_, handle);
  }

 private:
  std::shared_ptr<Context> context_;
  libusb_device* raw_;
};

class LibusbContext final : public UsbContext {
 public:
  explicit LibusbContext(std::shared_ptr<Context> context) : context_(std::move(context)) {}

  UsbResult<std::vector<std::unique_ptr<UsbDevice>>> devices() override {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context_->raw, &list);
    // On failure libusb has allocated no list, so there is nothing to free here.
    if (count < 0) return std::unexpected(usb_error_from_code(static_cast<int>(count)));
    std::vector<std::unique_ptr<UsbDevice>> devices;
    devices.reserve(static_cast<std::size_t>(count));
    for (ssize_t i = 0; i < count; ++i) devices.push_back(std::make_unique<LibusbDevice>(context_, list[i]));
    // The 1 makes libusb drop the list's reference on each device as well as free the array. This
    // must come after the wrappers are built, since they take their references from the listed
    // devices.
    libusb_free_device_list(list, 1);  // each wrapper holds its own reference
    return devices;
  }

 private:
  std::shared_ptr<Context> context_;
};

class LibusbBackend final : public UsbBackend {
 public:
  UsbResult<std::shared_ptr<UsbContext>> init() override {
    // Each call creates a separate libusb context. Its ownership is shared by the LibusbContext
    // and the devices and handles obtained from it, and the last one to go triggers libusb_exit.
    auto context = std::make_shared<Context>();
    if (int rc = libusb_init(&context->raw); rc < 0) {
      // The Context destructor calls libusb_exit on any non-null pointer, so the pointer is
      // cleared to keep it from closing a context that was never set up.
      context->raw = nullptr;
      return std::unexpected(usb_error_from_code(rc));
    }
    return std::make_shared<LibusbContext>(std::move(context));
  }
};

}  // namespace

std::unique_ptr<UsbBackend> make_libusb_backend() { return std::make_unique<LibusbBackend>(); }

}  // namespace ventalora::ant
