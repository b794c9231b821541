/*
 * Exercises the screening of a breath frame against a table of inclusive ranges, plus two rules
 * that look at O2 and CO2 together. Tests take a frame that passes, or a zeroed one, overwrite
 * chosen fields by name or through the table's member pointers, and compare the returned failures.
 * The order of that list is part of the contract: range failures come in table order, then the gas
 * sum, then the ambient O2 rule. An empty list means the frame passed.
 */
#include "calc/frame_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calc/support/breath_fixtures.h"

namespace ventalora::calc {
namespace {

using testing::typical_frame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps order and duplicates, so one vector comparison shows which rules fired, how often and in
// what sequence.
std::vector<std::string> fields(const std::vector<ValidationFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& f : failures) out.push_back(f.field);
  return out;
}

// The baseline for the other tests: since this frame yields no failure, whatever they see comes
// from the fields they overwrite.
TEST(FrameValidation, TypicalFramePasses) {
  EXPECT_TRUE(validate_frame(typical_frame()).empty());
}

// Every limit of the table: its ends pass, the next double beyond each end
// fails, infinities fail, a value that is not a number passes. Only range
// failures of the row's own field are counted (O2 and CO2 near their upper
// ends also trip the cross-field rules, tested separately).
enum class Probe { Min, Max, BelowMin, AboveMax, PlusInf, MinusInf, NaN };

// Steps to the adjacent double rather than by a round amount, so even a tiny tolerance in the
// range comparison would show. For a minimum of 0.0 the value below is the smallest negative
// subnormal.
double probe_value(const FrameLimit& limit, Probe p) {
  switch (p) {
    case Probe::Min: return limit.min;
    case Probe::Max: return limit.max;
    case Probe::BelowMin: return std::nextafter(limit.min, -kInf);
    case Probe::AboveMax: return std::nextafter(limit.max, kInf);
    case Probe::PlusInf: return kInf;
    case Probe::MinusInf: return -kInf;
    case Probe::NaN: return kNaN;
  }
  // Reached only if p holds none of the enumerators; it gives every path a return value.
  return 0.0;
}

TEST(FrameValidation, EveryRangeLimit) {
  struct Expect {
    Probe probe;
    bool fails;
  };
  const Expect probes[] = {{Probe::Min, false},     {Probe::Max, false},     {Probe::BelowMin, true},
                           {Probe::AboveMax, true}, {Probe::PlusInf, true},  {Probe::MinusInf, true},
                           {Probe::NaN, false}};
  // Rows are taken from the table itself, so a new row is probed without any change here.
  for (const auto& limit : FRAME_LIMITS) {
    for (const auto& e : probes) {
      // A fresh frame per probe keeps an earlier bad value from adding failures to the next one.
      BreathFrame f = typical_frame();
      const double value = probe_value(limit, e.probe);
      f.*limit.member = value;
      int range_failures = 0;
      for (const auto& failure : validate_frame(f)) {
        // The field name alone is not enough, because the ambient rule also reports oxygen_pct. O2
        // at its maximum of 22 is in range but above 20.93, so a failure with range [5, 20.93]
        // appears and must not be counted.
        if (failure.field == limit.field && failure.min == limit.min && failure.max == limit.max) {
          ++range_failures;
          // NaN is unequal to itself, so comparing it would fail even when the value was carried
          // over correctly.
          if (!std::isnan(value)) {
            EXPECT_EQ(failure.value, value);
          }
        }
      }
      // Exactly one failure is wanted, so a row that reports the same breach twice also fails the
      // test.
      EXPECT_EQ(range_failures, e.fails ? 1 : 0)
          << limit.field << " probe " << static_cast<int>(e.probe) << " value " << value;
    }
  }
}

TEST(FrameValidation, TableRowsAndRanges) {
  // Entry i of both arrays belongs to table row i. The loop runs to the table's size, so a new row
  // needs an entry in each array and an assignment in the frame below.
  const char* names[] = {"breath_duration_s",    "oxygen_pct",     "carbon_dioxide_pct",
                         "breath_volume_ml",     "temperature_c",  "humidity_pct",
                         "ambient_temperature_c", "ambient_humidity_pct", "ambient_pressure_hpa",
                         "ie_ratio"};
  const double ranges[][2] = {{0.3, 150.0}, {5.0, 22.0},   {0.0, 10.0},   {100.0, 8000.0},
                              {-50.0, 50.0}, {0.0, 100.0}, {-50.0, 95.0}, {0.0, 100.0},
                              {0.0, 5000.0}, {0.1, 10.0}};
  for (std::size_t i = 0; i < FRAME_LIMITS.size(); ++i) {
    EXPECT_EQ(FRAME_LIMITS[i].field, names[i]);
    EXPECT_EQ(FRAME_LIMITS[i].min, ranges[i][0]);
    EXPECT_EQ(FRAME_LIMITS[i].max, ranges[i][1]);
  }
  // Each row reads its own field of the frame.
  BreathFrame f{};
  // Field values count up in table order, so row i must read i + 1: row 4 is temperature_c and
  // must give 5. Two rows with swapped member pointers would both be caught.
  f.breath_duration_s = 1;
  f.oxygen_pct = 2;
  f.carbon_dioxide_pct = 3;
  f.breath_volume_ml = 4;
  f.temperature_c = 5;
  f.humidity_pct = 6;
  f.ambient_temperature_c = 7;
  f.ambient_humidity_pct = 8;
  f.ambient_pressure_hpa = 9;
  f.ie_ratio = 10;
  for (std::size_t i = 0; i < FRAME_LIMITS.size(); ++i) {
    EXPECT_EQ(f.*FRAME_LIMITS[i].member, static_cast<double>(i + 1)) << FRAME_LIMITS[i].field;
  }
}

TEST(FrameValidation, CrossFieldRules) {
  struct Case {
    double o2;
    double co2;
    std::vector<std::string> fields;
  };
  // Both rules leave their limit itself valid: O2 of 20.93 and a sum of exactly 25 pass. A NaN in
  // either gas makes the sum NaN too, and no rule fires. With infinite O2 the range, the sum and
  // the ambient rule all fire, so oxygen_pct appears twice around gas_sum.
  const std::vector<Case> cases = {
      {20.93, 4.0, {}},                                                  // exactly ambient
      {21.0, 0.5, {"oxygen_pct"}},                                       // ambient rule only
      {23.0, 0.5, {"oxygen_pct", "oxygen_pct"}},                         // range, then ambient
      {20.0, 5.5, {"gas_sum"}},                                          // 25.5
      {20.0, 5.0, {}},                                                   // exactly 25.0
      {16.0, 11.0, {"carbon_dioxide_pct", "gas_sum"}},                   // 27.0
      {23.0, 11.0, {"oxygen_pct", "carbon_dioxide_pct", "gas_sum", "oxygen_pct"}},
      {kInf, 4.0, {"oxygen_pct", "gas_sum", "oxygen_pct"}},
      {kNaN, 4.0, {}},
      {16.0, kNaN, {}},
  };
  for (const auto& c : cases) {
    BreathFrame f = typical_frame();
    f.oxygen_pct = c.o2;
    f.carbon_dioxide_pct = c.co2;
    EXPECT_EQ(fields(validate_frame(f)), c.fields) << "O2 " << c.o2 << " CO2 " << c.co2;
  }
}

TEST(FrameValidation, OxygenFailuresCarryTheirOwnRanges) {
  BreathFrame f = typical_frame();
  // Above both 22 and 20.93, so two failures with the same field name result. With the CO2 below,
  // the sum is 23.5; at 4.5 % it would be 27.5 and add a third failure.
  f.oxygen_pct = 23.0;
  f.carbon_dioxide_pct = 0.5;  // keep the gas sum out of it
  const auto failures = validate_frame(f);
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].max, 22.0);
  EXPECT_EQ(failures[0].min, 5.0);
  // The ambient failure replaces only the upper bound and keeps the minimum of the O2 range.
  EXPECT_EQ(failures[1].max, 20.93);
  EXPECT_EQ(failures[1].min, 5.0);
  EXPECT_EQ(failures[1].value, 23.0);
}

TEST(FrameValidation, FailuresInTableOrderThenGasSumThenAmbient) {
  BreathFrame f{};  // all zero: duration, O2, volume, ie ratio below range
  // With CO2 at zero, 30 breaks three rules alone: the range maximum of 22, the sum limit of 25
  // and the ambient 20.93. CO2, both humidities and the ambient temperature stay at zero, which is
  // inside their ranges, so they are absent from the list.
  f.oxygen_pct = 30.0;
  f.ambient_pressure_hpa = 6000.0;
  f.temperature_c = -60.0;
  EXPECT_EQ(fields(validate_frame(f)),
            (std::vector<std::string>{"breath_duration_s", "oxygen_pct", "breath_volume_ml",
                                      "temperature_c", "ambient_pressure_hpa", "ie_ratio", "gas_sum",
                                      "oxygen_pct"}));
}

TEST(FrameValidation, MessageTexts) {
  struct Case {
    double duration, o2, co2;
    const char* formatted;
  };
  // Each row breaks one rule only. In the last, 21.2 is within [5, 22] and the sum is 21.7,
  // leaving the ambient rule. The message has its own decimals (one for the sum, two for ambient
  // O2), while the value in parentheses is in shortest form, hence 21.20 and 21.2 in one line.
  const Case cases[] = {
      {0.25, 16.0, 4.5,
       "breath_duration_s: breath_duration_s value 0.25 is outside valid range [0.3, 150] "
       "(value=0.25, range=[0.3, 150])"},
      {3.0, 18.5, 7.0,
       "gas_sum: O2 + CO2 sum (25.5%) exceeds physiological maximum (25%) "
       "(value=25.5, range=[0, 25])"},
      {3.0, 21.2, 0.5,
       "oxygen_pct: Expired O2 (21.20%) exceeds ambient O2 (20.93%) "
       "(value=21.2, range=[5, 20.93])"},
  };
  for (const auto& c : cases) {
    BreathFrame f = typical_frame();
    f.breath_duration_s = c.duration;
    f.oxygen_pct = c.o2;
    f.carbon_dioxide_pct = c.co2;
    const auto failures = validate_frame(f);
    ASSERT_EQ(failures.size(), 1u) << c.formatted;
    EXPECT_EQ(format_validation_failure(failures[0]), c.formatted);
  }
}

TEST(FrameValidation, MessageNumbersForNegativeAndNonFiniteValues) {
  BreathFrame f = typical_frame();
  f.temperature_c = -kInf;
  f.ambient_temperature_c = -50.5;
  f.carbon_dioxide_pct = 11.04;  // gas sum 27.04 written with one decimal
  const auto failures = validate_frame(f);
  // Three range failures in table order, then the gas sum: 16 + 11.04 = 27.04. O2 itself is in
  // range and below ambient, so it adds nothing.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0].message, "carbon_dioxide_pct value 11.04 is outside valid range [0, 10]");
  EXPECT_EQ(failures[1].message, "temperature_c value -inf is outside valid range [-50, 50]");
  EXPECT_EQ(failures[2].message, "ambient_temperature_c value -50.5 is outside valid range [-50, 95]");
  EXPECT_EQ(failures[3].message, "O2 + CO2 sum (27.0%) exceeds physiological maximum (25%)");
}

}  // namespace
}  // namespace ventalora::calc
