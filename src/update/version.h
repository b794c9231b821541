#pragma once
// Release versions as the update feed writes them: semantic versions
// (MAJOR.MINOR.PATCH, an optional pre-release after "-", optional build
// metadata after "+"), compared by semantic-version precedence.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ventalora::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// A leading "v" is accepted ("v1.2.3"). Build metadata is checked and dropped:
// it takes no part in precedence.
std::expected<Version, std::string> parse_version(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release;
// pre-release identifiers compare one by one, numeric ones as numbers and
// below alphanumeric ones, a shorter list before a longer one it begins.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace ventalora::update
