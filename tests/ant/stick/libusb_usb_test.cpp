// Against the machine's real libusb. No ANT stick is attached to our machines,
// and a sandbox may have no USB at all: both outcomes are accepted.
#include <gtest/gtest.h>

#include "ant/manager/manager.h"

namespace ventalora::ant {
namespace {

TEST(LibusbUsb, CreateWithoutAStickReportsItOrTheMissingUsb) {
  auto created = AntManager::create();
  ASSERT_FALSE(created.has_value());
  const std::string& error = created.error();
  EXPECT_TRUE(error == "No ANT+ USB dongle found" || error.starts_with("USB init failed: ")) << error;
}

}  // namespace
}  // namespace ventalora::ant
