/*
 * Checks how libusb's integer codes become UsbError values with their texts, and how a code and a
 * byte count together become a transfer result.
 */
#include "ant/stick/usb.h"

#include <string>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

TEST(UsbError, LibusbCodesMapToTheirTexts) {
  const std::pair<int, std::string> cases[] = {
      {-1, "Input/Output Error"},
      {-2, "Invalid parameter"},
      {-3, "Access denied (insufficient permissions)"},
      {-4, "No such device (it may have been disconnected)"},
      {-5, "Entity not found"},
      {-6, "Resource busy"},
      {-7, "Operation timed out"},
      {-8, "Overflow"},
      {-9, "Pipe error"},
      {-10, "System call interrupted (perhaps due to signal)"},
      {-11, "Insufficient memory"},
      {-12, "Operation not supported or unimplemented on this platform"},
      {-99, "Other error"},
      {-13, "Other error"},
  };
  // -13 is not a libusb code, so its row shows that an unknown number gets the same text as -99.
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(usb_error_text(usb_error_from_code(code)), text) << code;
  }
  // No row above yields this text, so the enum value is tested directly.
  EXPECT_EQ(usb_error_text(UsbError::bad_descriptor), "Malformed descriptor");
}

TEST(UsbTransferResult, TimeOutOrInterruptionAfterMovingBytesIsSuccess) {
  struct Case {
    int code;
    std::size_t moved;
    UsbResult<std::size_t> result;
  };
  // A time-out with 3 bytes moved yields 3, with none moved the timeout error. A missing device
  // stays an error even after 3 bytes.
  const Case cases[] = {
      {0, 5, 5},
      {0, 0, 0},
      {-7, 3, 3},
      {-7, 0, std::unexpected(UsbError::timeout)},
      {-10, 2, 2},
      {-10, 0, std::unexpected(UsbError::interrupted)},
      {-4, 3, std::unexpected(UsbError::no_device)},
      {-9, 0, std::unexpected(UsbError::pipe)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usb_transfer_result(c.code, c.moved), c.result) << c.code << " " << c.moved;
  }
}

}  // namespace
}  // namespace ventalora::ant
