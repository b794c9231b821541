/*
 * Pins the names given to device type numbers and the exact JSON text of device records, so a
 * changed key, key order or spacing fails the test.
 */
#include "ant/device_info.h"

#include <vector>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

TEST(AntDeviceInfo, JsonFormAndTypeNames) {
  EXPECT_EQ(ant_device_type_name(11), "Power Meter");
  EXPECT_EQ(ant_device_type_name(120), "Heart Rate");
  // A number without a name gives a text, not an error.
  EXPECT_EQ(ant_device_type_name(0), "Unknown");
  // A missing manufacturer is written as null, not left out, and an empty list as [].
  const struct {
    std::string text;
    std::string_view expected;
  } cases[] = {
      {json::to_text(AntDeviceInfo{54321, 11, "Power Meter", 5, "Acme"}),
       R"({"deviceId":54321,"deviceType":11,"deviceTypeName":"Power Meter","transmissionType":5,"manufacturerName":"Acme"})"},
      {json::to_text(AntDeviceInfo{7, 120, "Heart Rate", 1, std::nullopt}),
       R"({"deviceId":7,"deviceType":120,"deviceTypeName":"Heart Rate","transmissionType":1,"manufacturerName":null})"},
      {json::to_text(std::vector<AntDeviceInfo>{}), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace ventalora::ant
