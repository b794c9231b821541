#pragma once
// What a scan makes of one advertisement: an analyser by its name prefix, a
// power device or heart-rate strap by its advertised services, or nothing.
//
//   "CALIBRE-..."  Calibre      "VO2 Master..."  Vo2Master    "KVX1-..."  Kvx1
//   0x1818 or 0x1826 (service list; 0x1826 also as service data)  CyclingPower
//   0x180D (service list only)                                    HeartRate
//
// Name rules come first. Unnamed power devices are "Smart Trainer" (Fitness
// Machine only) or "Power Meter", unnamed straps "HR Monitor".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ble/driver/device_info.h"
#include "ble/link/link.h"

namespace ventalora::ble {

// The advertised name as the program shows it: empty when absent, empty or
// only the device's address (how BlueZ names an unnamed device, e.g.
// "AA-BB-CC-DD-EE-FF"); bytes that are not UTF-8 and control characters
// become U+FFFD, so the name is safe in log lines and JSON.
std::string shown_name(const std::optional<std::string>& advertised);

struct Classified {
  std::optional<DeviceInfo> device;  // a recognised device, not connected
  std::string unrecognised_name;     // set when a named device was not recognised
};

// `id` is the peripheral's address text.
Classified classify_advertisement(std::string id, const Advertisement& ad);

// "Scan saw {n} named device(s) with no recognised service in their
// advertisement: {names joined by ", "}".
std::string unrecognised_line(const std::vector<std::string>& names);

// "Scan complete: {n} device(s) found ({} Calibre, {} VO2Master, {} KVX-1, {} HR, {} Power)".
std::string scan_complete_line(const std::vector<DeviceInfo>& devices);

}  // namespace ventalora::ble
