/*
 * Checks the names given to ANT+ device types 11 and 120 and the fallback text for 0.
 */
#include "ant/manager/device_info.h"

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

TEST(AntDeviceInfo, TypeNames) {
  EXPECT_EQ(ant_device_type_name(11), "Power Meter");
  EXPECT_EQ(ant_device_type_name(120), "Heart Rate");
  EXPECT_EQ(ant_device_type_name(0), "Unknown");
}

}  // namespace
}  // namespace ventalora::ant
