/*
 * Tests parse_version and compare with tables of version texts: pairs with their expected order,
 * and texts that must be refused with an error quoting them.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace ventalora::update {
namespace {

// Folds the comparison to -1, 0 or 1 so that a table can hold it. Both results are dereferenced
// unchecked, so pass only texts that parse.
int order(std::string_view a, std::string_view b) {
  const auto c = compare(*parse_version(a), *parse_version(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(VersionTest, PrecedenceFollowsSemanticVersionRules) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"0.1.1-alpha.19", "0.1.1-alpha.19", 0},
      {"0.1.1-alpha.19", "0.1.1-alpha.20", -1},
      {"0.1.1-alpha.9", "0.1.1-alpha.10", -1},  // numeric identifiers compare as numbers
      {"0.1.1-alpha.19", "0.1.1", -1},          // a pre-release comes before its release
      {"0.1.1", "0.1.2-alpha.1", -1},
      {"0.1.1-alpha", "0.1.1-alpha.1", -1},  // the shorter list first
      {"0.1.1-alpha.1", "0.1.1-beta", -1},
      {"0.1.1-1", "0.1.1-alpha", -1},  // numeric below alphanumeric
      {"0.2.0", "0.10.0", -1},
      {"1.0.0", "0.99.99", 1},
      {"v1.2.3", "1.2.3", 0},
      {"1.2.3+build.5", "1.2.3+other", 0},  // build metadata takes no part
      {"18446744073709551615.0.0", "18446744073709551614.0.0", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(VersionTest, RefusesTextsThatAreNoVersion) {
  // Leading zeros are refused in the core numbers and in numeric pre-release identifiers, as in
  // 01.2.3 and 1.2.3-01. 18446744073709551616 is 2^64, one more than 64 bits hold, and must fail
  // instead of wrapping to 0.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-alpha..1", "1.2.3-01",
                           "1.2.x", "1.2.3-al pha", "18446744073709551616.0.0", "1.2.3+", "-1.2.3"}) {
    const auto v = parse_version(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error(), "\"" + std::string(text) + "\" is not a semantic version");
  }
}

}  // namespace
}  // namespace ventalora::update
