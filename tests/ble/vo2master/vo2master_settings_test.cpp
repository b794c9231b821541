/*
 * Checks the translation between stored size names, numeric codes and enum values for the venturi
 * and the mask, including what unknown names and codes turn into.
 */
#include "ble/vo2master/vo2master_settings.h"

#include <gtest/gtest.h>

namespace {

using namespace ventalora::ble;

TEST(ParseMaskSize, KnownNamesAndEverythingElse) {
  // Matching is exact in case, blanks and punctuation. An unknown mask name gives 255, which is no
  // mask code, and not an empty optional as the venturi parser does.
  const std::pair<const char*, int> cases[] = {
      {"petite", 0}, {"x_small", 1}, {"small", 2}, {"medium", 3}, {"large", 4},
      {"Medium", 255}, {"", 255}, {"extra_large", 255}, {" small", 255}, {"x-small", 255},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(parse_mask_size(name), code) << name;
}

TEST(ParseVo2MasterSettings, DefaultsToMediumForUnknownOrAbsent) {
  using Opt = std::optional<std::string_view>;
  struct Case {
    Opt venturi, mask;
    int venturi_code, mask_code;
  };
  // Absent, empty and unknown names end alike at medium, which is 1 for the venturi but 3 for the
  // mask. Each side falls back by itself: "resting" with no mask gives 4 and 3.
  const Case cases[] = {
      {"small", "petite", 0, 0},
      {"medium", "x_small", 1, 1},
      {"large", "small", 2, 2},
      {"extra_large", "medium", 3, 3},
      {"resting", "large", 4, 4},
      {std::nullopt, std::nullopt, 1, 3},
      {"LARGE", "huge", 1, 3},
      {"", "", 1, 3},
      {"resting", std::nullopt, 4, 3},
  };
  for (const auto& c : cases) {
    const auto [v, m] = parse_vo2master_settings(c.venturi, c.mask);
    EXPECT_EQ(v, c.venturi_code);
    EXPECT_EQ(m, c.mask_code);
  }
  // Stored names arrive as optional std::string.
  std::optional<std::string> stored_venturi = "large";
  EXPECT_EQ(parse_vo2master_settings(stored_venturi, std::optional<std::string>{}).first, 2);
}

TEST(SizeNames, CodesAndNamesAgree) {
  // Both tables have five codes, 0 to 4, and a round trip from code to name and back must return
  // the same code.
  for (std::uint8_t code = 0; code < 5; ++code) {
    const auto venturi = venturi_from_code(code);
    const auto mask = mask_from_code(code);
    ASSERT_TRUE(venturi && mask);
    EXPECT_EQ(parse_venturi_size(venturi_name(*venturi)), code);
    EXPECT_EQ(parse_mask_size(mask_name(*mask)), code);
  }
  EXPECT_EQ(venturi_from_code(5), std::nullopt);
  EXPECT_EQ(mask_from_code(255), std::nullopt);
  EXPECT_EQ(parse_venturi_size("medium "), std::nullopt);
  EXPECT_EQ(venturi_name(VenturiSize::extra_large), "extra_large");
  EXPECT_EQ(mask_name(MaskSize::x_small), "x_small");
}

}  // namespace
