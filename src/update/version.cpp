/*
 * Turns version text into three numbers and a list of pre-release identifiers, and puts two such
 * versions in order. parse_version cuts from the right, build metadata first and then the
 * pre-release, so that exactly three numbers must remain. It refuses numeric identifiers with
 * leading zeros, and compare_identifier relies on that to compare numbers of any length as text.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

namespace ventalora::update {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero that fit 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  // from_chars reports overflow through ec: 18446744073709551615 is accepted and one more is
  // refused.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

// Empty parts are kept, so "1..2" gives "1", "" and "2". The callers refuse empty parts, and with
// them doubled, leading and trailing dots.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a);
  const bool bn = all_digits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    // With equal lengths, the order of the digits as text is their order as numbers.
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<Version, std::string> parse_version(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const auto fail = [&] { return std::unexpected(quoted + " is not a semantic version"); };
  std::string_view s = text;
  if (s.starts_with('v')) s.remove_prefix(1);
  // Build metadata has to go first because it may hold a dash: 1.0.0+a-b has no pre-release.
  if (const auto plus = s.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split_dots(s.substr(plus + 1))) {
      if (!identifier_chars(part)) return fail();
    }
    s = s.substr(0, plus);
  }
  Version v;
  // Only the first dash separates; later ones belong to an identifier, so 1.0.0-a-b has the single
  // identifier a-b.
  if (const auto dash = s.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split_dots(s.substr(dash + 1))) {
      if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return fail();
      v.prerelease.emplace_back(part);
    }
    s = s.substr(0, dash);
  }
  const auto core = split_dots(s);
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch)) {
    return fail();
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // false sorts before true, so 1.0.0-rc comes before 1.0.0, and two releases are equal.
    return a.prerelease.empty() <=> b.prerelease.empty();  // the release is the larger
  }
  const std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  }
  // The shared identifiers are equal here, so 1.0.0-alpha comes before 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace ventalora::update
