/*
 * Formats a clock time as UTC text. The time is split into a calendar day and the nanoseconds
 * within it, and append_padded writes each field with leading zeros.
 */
#include "json/time_text.h"

#include <array>
#include <charconv>

namespace ventalora::json {

namespace {

// The width counts digits without the sign, so -5 at width 4 gives "-0005".
void append_padded(std::string& out, long long v, int width) {
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v < 0 ? -v : v);
  const int len = static_cast<int>(r.ptr - buf.data());
  if (v < 0) out.push_back('-');
  if (len < width) out.append(static_cast<std::size_t>(width - len), '0');
  out.append(buf.data(), r.ptr);
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch());
  // Rounding down, not toward zero, keeps the rest of the day non-negative before 1970: -1 ns is
  // day -1 at 23:59:59.999999999.
  const auto day = floor<days>(ns);
  const year_month_day ymd{sys_days{day}};
  const auto in_day = ns - day;
  const auto secs = duration_cast<seconds>(in_day);
  const long long frac = (in_day - secs).count();  // 0 .. 999'999'999
  const hh_mm_ss<seconds> hms{secs};

  std::string out;
  append_padded(out, static_cast<int>(ymd.year()), 4);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(ymd.day()), 2);
  out.push_back('T');
  append_padded(out, hms.hours().count(), 2);
  out.push_back(':');
  append_padded(out, hms.minutes().count(), 2);
  out.push_back(':');
  append_padded(out, hms.seconds().count(), 2);
  if (frac != 0) {
    out.push_back('.');
    // 250'000'000 gives ".250"; 1'500'000 is no whole millisecond but 1'500 microseconds, so it
    // gives ".001500".
    if (frac % 1'000'000 == 0) {
      append_padded(out, frac / 1'000'000, 3);
    } else if (frac % 1'000 == 0) {
      append_padded(out, frac / 1'000, 6);
    } else {
      append_padded(out, frac, 9);
    }
  }
  out += "+00:00";
  return out;
}

std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace ventalora::json
