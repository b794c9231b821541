/*
 * Translates libusb's integer return codes into UsbError kinds, and those kinds into text for
 * display. Bulk transfers go through usb_transfer_result, which weighs the code against the bytes
 * already moved before it reports a failure.
 */
#include "ant/stick/usb.h"

namespace ventalora::ant {

std::string_view usb_error_text(UsbError error) {
  switch (error) {
    case UsbError::io: return "Input/Output Error";
    case UsbError::invalid_param: return "Invalid parameter";
    case UsbError::access: return "Access denied (insufficient permissions)";
    case UsbError::no_device: return "No such device (it may have been disconnected)";
    case UsbError::not_found: return "Entity not found";
    case UsbError::busy: return "Resource busy";
    case UsbError::timeout: return "Operation timed out";
    case UsbError::overflow: return "Overflow";
    case UsbError::pipe: return "Pipe error";
    case UsbError::interrupted: return "System call interrupted (perhaps due to signal)";
    case UsbError::no_mem: return "Insufficient memory";
    case UsbError::not_supported: return "Operation not supported or unimplemented on this platform";
    case UsbError::bad_descriptor: return "Malformed descriptor";
    case UsbError::other: return "Other error";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "Other error";
}

// No code maps to bad_descriptor, and an unlisted code, even 0, becomes other, so callers check
// for success first.
UsbError usb_error_from_code(int code) {
  switch (code) {
    case -1: return UsbError::io;
    case -2: return UsbError::invalid_param;
    case -3: return UsbError::access;
    case -4: return UsbError::no_device;
    case -5: return UsbError::not_found;
    case -6: return UsbError::busy;
    case -7: return UsbError::timeout;
    case -8: return UsbError::overflow;
    case -9: return UsbError::pipe;
    case -10: return UsbError::interrupted;
    case -11: return UsbError::no_mem;
    case -12: return UsbError::not_supported;
    default: return UsbError::other;
  }
}

UsbResult<std::size_t> usb_transfer_result(int code, std::size_t moved) {
  if (code == 0) return moved;
  const UsbError error = usb_error_from_code(code);
  // Code -7 with 12 bytes moved returns 12, so the caller can still use them. Other failures, such
  // as -9, discard the count.
  if ((error == UsbError::timeout || error == UsbError::interrupted) && moved > 0) return moved;
  return std::unexpected(error);
}

}  // namespace ventalora::ant
