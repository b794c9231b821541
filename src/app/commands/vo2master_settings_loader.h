#pragma once
// The VO2 Master sizes chosen last, as stored under "vo2master.venturi" and
// "vo2master.mask".
#include <cstdint>
#include <string>
#include <utility>

namespace ventalora::app {

// (venturi code, mask code) from the stored names. Never fails: a missing or
// unknown name and any database error give the default, medium for both
// (venturi code 1, mask code 3). Opens its own connections; blocks the caller
// for the two reads.
std::pair<std::uint8_t, std::uint8_t> load_vo2master_settings(const std::string& db_path);

}  // namespace ventalora::app
