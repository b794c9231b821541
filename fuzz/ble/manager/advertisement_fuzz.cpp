// Any advertisement (name of any bytes, any services and service data) is
// classified without a crash; what comes out is safe to show: the name is
// UTF-8 without control characters, the record's JSON parses, a recognised
// device always has a name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "ble/manager/classify.h"
#include "json/utf8.h"

namespace {

using ventalora::ble::Advertisement;
using ventalora::ble::Uuid;

// Layout: [flags][name length][name bytes][then 3-byte entries: kind, SIG id]
// flags bit 0: a name is present; bit 1: an RSSI follows the name.
Advertisement advertisement_of(std::span<const std::uint8_t> in) {
  Advertisement ad;
  if (in.size() < 2) return ad;
  const std::uint8_t flags = in[0];
  std::size_t name_len = std::min<std::size_t>(in[1], in.size() - 2);
  if (flags & 1) ad.local_name = std::string(reinterpret_cast<const char*>(in.data() + 2), name_len);
  std::size_t at = 2 + name_len;
  if ((flags & 2) && at < in.size()) ad.rssi = static_cast<std::int8_t>(in[at++]);
  while (at + 3 <= in.size()) {
    const Uuid u = Uuid::sig(static_cast<std::uint16_t>(in[at + 1] | in[at + 2] << 8));
    if (in[at] & 1) {
      ad.services.push_back(u);
    } else {
      const std::size_t len = std::min<std::size_t>(in[at] >> 5, in.size() - at);
      ad.service_data.emplace_back(u, std::vector<std::uint8_t>(in.begin() + at, in.begin() + at + len));
    }
    at += 3;
  }
  return ad;
}

bool safe(const std::string& s) {
  if (!ventalora::json::is_valid_utf8(s)) return false;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Advertisement ad = advertisement_of(std::span<const std::uint8_t>(data, size));
  auto c = ventalora::ble::classify_advertisement("AA:BB:CC:DD:EE:FF", ad);
  if (c.device) {
    if (c.device->name.empty() || !safe(c.device->name)) std::abort();
    const std::string text = ventalora::json::to_text(*c.device);
    if (!nlohmann::json::accept(text)) std::abort();
    (void)ventalora::ble::scan_complete_line({*c.device});
  } else if (!c.unrecognised_name.empty()) {
    if (!safe(c.unrecognised_name)) std::abort();
    if (!safe(ventalora::ble::unrecognised_line({c.unrecognised_name}))) std::abort();
  }
  return 0;
}
