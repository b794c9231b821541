#pragma once
// Decoding of a command's named arguments. Each parameter has a camelCase key
// and a kind; the arguments are decoded in the command's parameter order and
// the first failure refuses the call with
//   "invalid args `{key}` for command `{command}`: {detail}".
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ventalora::app {

enum class ArgKind {
  text,              // a string; absent or null refused
  optional_text,     // a string; absent or null is none
  boolean,           // true or false; absent or null refused
  optional_boolean,  // true or false; absent or null is none
  optional_number,   // any number, read as a double; absent or null is none
  optional_integer,  // an integer in the 32-bit signed range; absent or null is none
  int16,             // an integer in the 16-bit signed range; absent or null refused
};

struct Param {
  std::string_view key;
  ArgKind kind;
};

// The arguments as they reached the dispatcher: a parsed JSON value (normally
// an object; any other value has no keys) or raw bytes.
struct RawBytes {};
using ArgsSource = std::variant<nlohmann::json, RawBytes>;

// One decoded value: none (an absent optional), text, boolean, double, or
// integer; each kind gives one type (see the kinds in command_row.h).
using ArgValue = std::variant<std::monostate, std::string, bool, double, std::int32_t, std::int16_t>;

// The decoded values of one call, one per parameter in decoding order.
using ArgValues = std::vector<ArgValue>;

// Decodes `params` in order. The error is the whole refusal text.
std::expected<ArgValues, std::string> decode_args(std::string_view command, std::span<const Param> params,
                                                    const ArgsSource& source);

// The detail of one argument's failure, or its value (exposed for tests).
std::expected<ArgValue, std::string> decode_arg(std::string_view command, const Param& param,
                                                const ArgsSource& source);

}  // namespace ventalora::app
