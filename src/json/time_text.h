#pragma once
// Times as the interface and the exports show them.
#include <chrono>
#include <string>

namespace ventalora::json {

// RFC 3339 in UTC with the offset "+00:00", e.g. "2024-05-01T09:30:00.250+00:00".
// The fraction has 3, 6 or 9 digits, as few as hold the time exactly; none
// when the time is a whole second.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

// The same for the clock's current time.
std::string rfc3339_utc_now();

}  // namespace ventalora::json
