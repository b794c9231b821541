// The device list scan_ant_devices answers with.
#include "app/commands/ant_device_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ventalora::app {
namespace {

using ant::AntDeviceInfo;

TEST(AntDeviceList, JsonForm) {
  // Each case pairs a device list with the exact text expected, so key order, missing spaces and
  // the comma between two objects all count. An absent manufacturer name must come out as null
  // with its key kept, not be left out.
  const struct {
    std::vector<AntDeviceInfo> devices;
    // A view is enough here, because the expected texts are string literals that live as long as
    // the program.
    std::string_view expected;
  } cases[] = {
      {{AntDeviceInfo{54321, 11, "Power Meter", 5, "Acme"}},
       R"([{"deviceId":54321,"deviceType":11,"deviceTypeName":"Power Meter","transmissionType":5,"manufacturerName":"Acme"}])"},
      {{AntDeviceInfo{7, 120, "Heart Rate", 1, std::nullopt}},
       R"([{"deviceId":7,"deviceType":120,"deviceTypeName":"Heart Rate","transmissionType":1,"manufacturerName":null}])"},
      {{AntDeviceInfo{54321, 11, "Power Meter", 5, "Acme"}, AntDeviceInfo{7, 120, "Heart Rate", 1, std::nullopt}},
       R"([{"deviceId":54321,"deviceType":11,"deviceTypeName":"Power Meter","transmissionType":5,"manufacturerName":"Acme"},)"
       R"({"deviceId":7,"deviceType":120,"deviceTypeName":"Heart Rate","transmissionType":1,"manufacturerName":null}])"},
      {{}, "[]"},
  };
  // Comparing plain text, not parsed JSON, is what makes a changed key order fail.
  for (const auto& c : cases) EXPECT_EQ(ant_device_list_text(c.devices), c.expected);
}

}  // namespace
}  // namespace ventalora::app
