/*
 * Turns one advertisement into a device record or an unrecognised name, and builds the two log
 * lines that sum up a scan. The raw name is cleaned first, because both the analyser match and the
 * shown record use the cleaned text. Name matching runs before the service checks, and the cycling
 * power check before the heart-rate one, so the first match decides the kind. Everything here
 * works on its arguments alone and keeps no state.
 */
#include "ble/manager/classify.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "json/utf8.h"

namespace ventalora::ble {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "AA:BB:CC:DD:EE:FF" or "AA-BB-CC-DD-EE-FF", either case.
bool is_address_text(std::string_view s) {
  if (s.size() != 17) return false;
  const char sep = s[2];
  if (sep != ':' && sep != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // In 17 characters the separators sit at indexes 2, 5, 8, 11 and 14, exactly those with
    // remainder 2; all must equal the first one, so mixed ':' and '-' fail.
    if (i % 3 == 2) {
      if (s[i] != sep) return false;
    } else if (!is_hex(s[i])) {
      return false;
    }
  }
  return true;
}

bool has(const std::vector<Uuid>& list, const Uuid& u) { return std::find(list.begin(), list.end(), u) != list.end(); }

bool has_data_for(const Advertisement& ad, const Uuid& u) {
  return std::any_of(ad.service_data.begin(), ad.service_data.end(), [&](const auto& entry) { return entry.first == u; });
}

}  // namespace

std::string shown_name(const std::optional<std::string>& advertised) {
  if (!advertised) return {};
  std::string_view raw = *advertised;
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t len = json::utf8_sequence_length(raw, i);
    if (len == 0) {
      // Only one byte is skipped, so decoding picks up again at the next one: "A", 0xFF, "B" gives
      // "A", U+FFFD, "B".
      out += kReplacement;
      ++i;
      continue;
    }
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (len == 1 && (byte < 0x20 || byte == 0x7f)) {
      out += kReplacement;
    } else {
      out.append(raw.substr(i, len));
    }
    i += len;
  }
  if (is_address_text(out)) return {};
  return out;
}

Classified classify_advertisement(std::string id, const Advertisement& ad) {
  std::string name = shown_name(ad.local_name);
  const bool cycling_power = has(ad.services, uuids::kCyclingPowerService);
  const bool fitness_machine =
      has(ad.services, uuids::kFitnessMachineService) || has_data_for(ad, uuids::kFitnessMachineService);

  // Moves `id` out of the enclosing call, so it can run only once per advertisement; each use
  // below returns at once.
  auto record = [&](DeviceType type, std::string shown, bool ftms) {
    Classified c;
    c.device = DeviceInfo{.id = std::move(id),
                          .name = std::move(shown),
                          .device_type = type,
                          .rssi = ad.rssi,
                          .connected = false,
                          .has_ftms = ftms};
    return c;
  };

  if (const auto analyser = analyser_by_name(name)) return record(*analyser, std::move(name), false);
  if (cycling_power || fitness_machine) {
    // Only an empty name is replaced. A device with both services counts as "Power Meter" here,
    // yet its record still carries has_ftms.
    if (name.empty()) name = fitness_machine && !cycling_power ? "Smart Trainer" : "Power Meter";
    return record(DeviceType::CyclingPower, std::move(name), fitness_machine);
  }
  if (has(ad.services, uuids::kHeartRateService)) {
    if (name.empty()) name = "HR Monitor";
    return record(DeviceType::HeartRate, std::move(name), false);
  }
  Classified none;
  // Stays empty for an unnamed device, which tells the caller there is no name to report.
  none.unrecognised_name = std::move(name);
  return none;
}

std::string unrecognised_line(const std::vector<std::string>& names) {
  return fmt::format("Scan saw {} named device(s) with no recognised service in their advertisement: {}", names.size(),
                     fmt::join(names, ", "));
}

std::string scan_complete_line(const std::vector<DeviceInfo>& devices) {
  auto count = [&](DeviceType t) {
    return std::count_if(devices.begin(), devices.end(), [t](const DeviceInfo& d) { return d.device_type == t; });
  };
  return fmt::format("Scan complete: {} device(s) found ({} Calibre, {} VO2Master, {} KVX-1, {} HR, {} Power)",
                     devices.size(), count(DeviceType::Calibre), count(DeviceType::Vo2Master),
                     count(DeviceType::Kvx1), count(DeviceType::HeartRate), count(DeviceType::CyclingPower));
}

}  // namespace ventalora::ble
