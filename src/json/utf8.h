#pragma once
#include <cstddef>
#include <string_view>

namespace ventalora::json {

// Length of the well-formed UTF-8 sequence starting at s[i] (1 for ASCII), 0
// when the bytes there are not one: no overlong forms, surrogates or code
// points past U+10FFFF.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace ventalora::json
