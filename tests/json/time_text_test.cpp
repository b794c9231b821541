#include "json/time_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using ventalora::json::rfc3339_utc;

TEST(Rfc3339Utc, FractionHasThreeSixOrNineDigits) {
  const sys_days day = year{2024} / May / 1;
  const auto base = system_clock::time_point(day) + hours{9} + minutes{5} + seconds{7};
  struct Case {
    system_clock::time_point t;
    const char* text;
  };
  const Case cases[] = {
      {base, "2024-05-01T09:05:07+00:00"},
      {base + milliseconds{250}, "2024-05-01T09:05:07.250+00:00"},
      {base + microseconds{1}, "2024-05-01T09:05:07.000001+00:00"},
      {base + nanoseconds{123456789}, "2024-05-01T09:05:07.123456789+00:00"},
      {system_clock::time_point(sys_days{year{1969} / December / 31}) + hours{23} + minutes{59} + seconds{59} +
           milliseconds{500},
       "1969-12-31T23:59:59.500+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(c.t)), c.text);
}

}  // namespace
