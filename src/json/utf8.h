#pragma once
#include <string_view>

namespace ventalora::json {

// True when `s` is well-formed UTF-8: no overlong forms, surrogates or code
// points past U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace ventalora::json
