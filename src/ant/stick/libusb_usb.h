#pragma once
// The USB interface of usb.h on libusb 1.0.
#include <memory>

#include "ant/stick/usb.h"

namespace ventalora::ant {

std::unique_ptr<UsbBackend> make_libusb_backend();

}  // namespace ventalora::ant
