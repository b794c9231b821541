/*
 * Turns doubles into text through std::to_chars, which ignores the locale. Both functions settle
 * NaN and the infinities first, then format into a stack buffer, and return an empty string if the
 * conversion reports an error.
 */
#include "calc/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace ventalora::calc {

namespace {

// Room for the largest double written out in full with a few decimals.
constexpr std::size_t kBufferSize = 400;
// Together with the buffer size this bounds the output: sign, 309 whole digits, point and 17
// decimals make 328 characters, which fit in 400.
constexpr int kMaxDecimals = 17;

std::optional<std::string> non_finite_text(double value) {
  if (std::isnan(value)) return std::string("NaN");
  if (std::isinf(value)) return std::string(value < 0 ? "-inf" : "inf");
  return std::nullopt;
}

}  // namespace

std::string shortest_text(double value) {
  if (auto text = non_finite_text(value)) return *text;
  std::array<char, kBufferSize> buf{};
  // Fixed format without a precision is what yields the shortest round-trip digits and no
  // exponent.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                 std::chars_format::fixed);
  if (ec != std::errc{}) return {};
  return std::string(buf.data(), end);
}

std::string fixed_text(double value, int decimals) {
  if (auto text = non_finite_text(value)) return *text;
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  std::array<char, kBufferSize> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return {};
  return std::string(buf.data(), end);
}

}  // namespace ventalora::calc
