#pragma once
// Locale-free number texts for log and rejection messages.
#include <string>

namespace ventalora::calc {

// Shortest decimal that reads back to the same double, never with an exponent;
// whole values without a fraction part ("150", "0.3", "-50"). Non-finite
// values give "NaN", "inf" or "-inf".
std::string shortest_text(double value);

// Exactly `decimals` digits after the point, rounded to nearest ("25.0").
// Non-finite values give "NaN", "inf" or "-inf".
std::string fixed_text(double value, int decimals);

}  // namespace ventalora::calc
