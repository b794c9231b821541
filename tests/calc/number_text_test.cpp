/*
 * Fixes how doubles become text, either in the shortest form or with a given number of decimals.
 * Both spell non-finite values as NaN, inf and -inf, and both use a point whatever the global C++
 * locale is.
 */
#include "calc/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

namespace ventalora::calc {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberText, ShortestWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {150.0, "150"}, {0.3, "0.3"},   {-50.0, "-50"},  {5000.0, "5000"}, {0.25, "0.25"},
      {20.93, "20.93"}, {25.5, "25.5"}, {0.0, "0"},    {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"}, {kNaN, "NaN"}, {kInf, "inf"}, {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_text(c.value), c.text) << c.text;
}

TEST(NumberText, FixedDecimalsRoundToNearest) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Rounding goes both ways, 25.04 to 25.0 and 25.06 to 25.1, and missing decimals are filled with
  // zeros.
  const Case cases[] = {
      {25.04, 1, "25.0"}, {25.5, 1, "25.5"},     {21.2, 2, "21.20"},   {10.5, 3, "10.500"},
      {12.345, 3, "12.345"}, {0.0, 2, "0.00"},   {-0.01, 3, "-0.010"}, {25.06, 1, "25.1"},
      {kNaN, 3, "NaN"},   {kInf, 1, "inf"},      {-kInf, 2, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
}

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(NumberText, IgnoresTheGlobalLocale) {
  // The locale owns the facet and deletes it with its last user, so there is no delete here.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(shortest_text(0.3), "0.3");
  EXPECT_EQ(fixed_text(25.5, 1), "25.5");
  // Reached even after a mismatch because EXPECT, unlike ASSERT, does not leave the test.
  std::locale::global(saved);
}

}  // namespace
}  // namespace ventalora::calc
