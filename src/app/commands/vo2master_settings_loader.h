#pragma once
// The VO2 Master sizes chosen last, as stored under "vo2master.venturi" and
// "vo2master.mask".
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ventalora::app {

inline constexpr std::string_view kVo2MasterVenturiKey = "vo2master.venturi";
inline constexpr std::string_view kVo2MasterMaskKey = "vo2master.mask";

// (venturi code, mask code) from the stored names. Never fails: a missing or
// unknown name and any database error give the default, medium for both
// (venturi code 1, mask code 3). Blocks the caller for one read of both
// names.
std::pair<std::uint8_t, std::uint8_t> load_vo2master_settings(const std::string& db_path);

}  // namespace ventalora::app
