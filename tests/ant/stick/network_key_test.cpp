/*
 * Checks that parse_network_key reads sixteen hex digits of either case into eight bytes in
 * written order.
 */
#include "ant/stick/network_key.h"

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

TEST(NetworkKey, SixteenHexDigitsAndNothingElse) {
  EXPECT_EQ(parse_network_key("0123456789abcdef"),
            (NetworkKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(parse_network_key("FEDCBA9876543210"),
            (NetworkKey{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}));
  // The "0x" and minus inputs are also sixteen characters long, so a length check alone would
  // accept them.
  for (const char* bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", "01 23 45 67 89 ab cd",
                          "0x0123456789abcd", "-123456789abcdef"}) {
    EXPECT_FALSE(parse_network_key(bad)) << bad;
  }
}

}  // namespace
}  // namespace ventalora::ant
