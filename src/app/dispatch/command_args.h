#pragma once
// Decoding of a command's named arguments. Each parameter has a camelCase key
// and a kind; the arguments are decoded in the command's parameter order and
// the first failure refuses the call with
//   "invalid args `{key}` for command `{command}`: {detail}".
// A text argument longer than kMaxTextArgBytes is refused with the detail
//   "text of {N} bytes is longer than the limit of 1048576 bytes".
#include <cstddef>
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

// The longest text argument, in bytes of UTF-8: far above any real name,
// description, RPE record or protocol configuration, and small enough that no
// command body, store write or export has to cope with texts of any size.
inline constexpr std::size_t kMaxTextArgBytes = 1024 * 1024;

// The longest argument text (the JSON object of one call) that is parsed at
// all. The largest argument list (update_person: eight texts among twelve
// arguments), each text at the limit and written in the longest escapes
// ("\u0001": six bytes a byte), takes under 48 MiB, so a call refused here
// could not have been accepted argument by argument; it only spares parsing
// a huge payload.
inline constexpr std::size_t kMaxArgsJsonBytes = 64 * kMaxTextArgBytes;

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
// integer; each kind gives one type (see the kinds in arg_kinds.h).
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
