/*
 * Checks one breath against the range table and two gas rules, collecting each violation instead
 * of stopping at the first, and formats a failure as one line of text.
 */
#include "calc/frame_validation.h"

#include "calc/number_text.h"

namespace ventalora::calc {

std::vector<ValidationFailure> validate_frame(const BreathFrame& frame) {
  std::vector<ValidationFailure> failures;

  for (const auto& limit : FRAME_LIMITS) {
    const double value = frame.*limit.member;
    // Values equal to a limit pass: a duration of exactly 0.3 s is accepted.
    if (limit.min > value || value > limit.max) {
      std::string field(limit.field);
      std::string message = field + " value " + shortest_text(value) +
                            " is outside valid range [" + shortest_text(limit.min) + ", " +
                            shortest_text(limit.max) + "]";
      // The message is built before this line because it reads field, which is moved from here.
      failures.push_back({std::move(field), std::move(message), value, limit.min, limit.max});
    }
  }

  const double sum = frame.oxygen_pct + frame.carbon_dioxide_pct;
  // Catches pairs that pass singly: 20.5 % O2 with 5 % CO2 gives 25.5.
  if (sum > kMaxGasSumPct) {
    failures.push_back({"gas_sum",
                        "O2 + CO2 sum (" + fixed_text(sum, 1) +
                            "%) exceeds physiological maximum (25%)",
                        sum, 0.0, kMaxGasSumPct});
  }

  // The table allows up to 22, so 21.5 fails only here, while 23 is reported twice under
  // "oxygen_pct". The limit in the message is literal text and must change with the constant.
  if (frame.oxygen_pct > kAmbientO2Pct) {
    failures.push_back({"oxygen_pct",
                        "Expired O2 (" + fixed_text(frame.oxygen_pct, 2) +
                            "%) exceeds ambient O2 (20.93%)",
                        frame.oxygen_pct, 5.0, kAmbientO2Pct});
  }

  return failures;
}

std::string format_validation_failure(const ValidationFailure& failure) {
  return failure.field + ": " + failure.message + " (value=" + shortest_text(failure.value) +
         ", range=[" + shortest_text(failure.min) + ", " + shortest_text(failure.max) + "])";
}

}  // namespace ventalora::calc
