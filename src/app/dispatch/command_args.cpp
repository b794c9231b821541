/*
 * Turns a call's JSON arguments into typed values, one per parameter and in the same order.
 * decode_args asks decode_arg for each parameter; that one finds the key and settles absent and
 * null values, then decode_value checks the JSON type and the range or length. These steps return
 * only the detail of a failure, which decode_args wraps with the key and the command. Keys that
 * match no parameter are ignored.
 */
#include "app/dispatch/command_args.h"

#include <array>
#include <charconv>
#include <limits>

#include "json/writer.h"

namespace ventalora::app {

namespace {

using nlohmann::json;

std::string_view expected_text(ArgKind kind) {
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text: return "a string";
    case ArgKind::boolean:
    case ArgKind::optional_boolean: return "a boolean";
    case ArgKind::optional_number: return "a number";
    case ArgKind::optional_integer: return "a 32-bit integer";
    case ArgKind::int16: return "a 16-bit integer";
  }
  return "a value";
}

// Has to list every optional kind: for one left out, an absent key would refuse the call instead
// of giving none.
bool is_optional(ArgKind kind) {
  return kind == ArgKind::optional_text || kind == ArgKind::optional_boolean ||
         kind == ArgKind::optional_number || kind == ArgKind::optional_integer;
}

template <class T>
std::string integer_text(T v) {
  // 24 characters hold any 64-bit integer: the longest, such as -9223372036854775808, take 20, so
  // the result of to_chars needs no error check.
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), r.ptr);
}

// How a found value is named in a type-mismatch detail.
std::string found_text(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer: return "integer `" + integer_text(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + integer_text(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + ventalora::json::format_double(v.get<double>()) + "`";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "an unsupported value";
  }
}

std::string mismatch(const json& v, ArgKind kind) {
  return "invalid type: " + found_text(v) + ", expected " + std::string(expected_text(kind));
}

// For a value of the right type outside the range; the text says "invalid value" where mismatch
// says "invalid type".
std::string out_of_range(const json& v, ArgKind kind) {
  return "invalid value: " + found_text(v) + ", expected " + std::string(expected_text(kind));
}

template <class Int>
std::expected<ArgValue, std::string> decode_integer(const json& v, ArgKind kind) {
  constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<Int>::min());
  constexpr auto hi = static_cast<std::int64_t>(std::numeric_limits<Int>::max());
  // Unsigned has to be tested first: is_number_integer is true for unsigned values too, and a huge
  // one read as int64 would turn negative. The parser stores non-negative integers as unsigned, so
  // for an int16 the value 40000 is compared with 32767 here and refused, while -5 goes on to the
  // signed branch.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return std::unexpected(out_of_range(v, kind));
    return ArgValue{std::in_place_type<Int>, static_cast<Int>(u)};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < lo || i > hi) return std::unexpected(out_of_range(v, kind));
    return ArgValue{std::in_place_type<Int>, static_cast<Int>(i)};
  }
  // Floating-point values end here, even whole ones: 3.0 is a type mismatch for an integer
  // argument.
  return std::unexpected(mismatch(v, kind));
}

std::expected<ArgValue, std::string> decode_text(const std::string& text) {
  // Counts bytes, not characters; a text of exactly the limit is accepted.
  if (text.size() > kMaxTextArgBytes) {
    return std::unexpected("text of " + integer_text(text.size()) + " bytes is longer than the limit of " +
                           integer_text(kMaxTextArgBytes) + " bytes");
  }
  return ArgValue{std::in_place_type<std::string>, text};
}

std::expected<ArgValue, std::string> decode_value(const json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text:
      if (v.is_string()) return decode_text(v.get_ref<const std::string&>());
      break;
    case ArgKind::boolean:
    case ArgKind::optional_boolean:
      if (v.is_boolean()) return ArgValue{std::in_place_type<bool>, v.get<bool>()};
      break;
    case ArgKind::optional_number:
      // Integers are accepted too and converted, so 70 is read as 70.0.
      if (v.is_number()) return ArgValue{std::in_place_type<double>, v.get<double>()};
      break;
    case ArgKind::optional_integer: return decode_integer<std::int32_t>(v, kind);
    case ArgKind::int16: return decode_integer<std::int16_t>(v, kind);
  }
  return std::unexpected(mismatch(v, kind));
}

std::string refusal(std::string_view command, std::string_view key, std::string_view detail) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += detail;
  return out;
}

}  // namespace

std::expected<ArgValue, std::string> decode_arg(std::string_view command, const Param& param,
                                                const ArgsSource& source) {
  // A bytes payload has no keys, so even an optional argument is refused. A command without
  // parameters never gets here and accepts such a payload.
  if (std::holds_alternative<RawBytes>(source)) {
    return std::unexpected("command " + std::string(command) + " expected a value for key " +
                           std::string(param.key) + " but the IPC call used a bytes payload");
  }
  const json& args = std::get<json>(source);
  const json* found = nullptr;
  if (args.is_object()) {
    auto it = args.find(param.key);
    if (it != args.end()) found = &*it;
  }
  // For an optional kind, absent and null both give the empty value. For a required kind they
  // differ: an absent key is reported as missing, while null goes on to decode_value and fails
  // there as a type mismatch.
  if (found == nullptr || found->is_null()) {
    if (is_optional(param.kind)) return ArgValue{};
    if (found == nullptr) {
      return std::unexpected("command " + std::string(command) + " missing required key " +
                             std::string(param.key));
    }
  }
  return decode_value(*found, param.kind);
}

std::expected<ArgValues, std::string> decode_args(std::string_view command, std::span<const Param> params,
                                                  const ArgsSource& source) {
  ArgValues out;
  out.reserve(params.size());
  for (const Param& param : params) {
    auto value = decode_arg(command, param, source);
    if (!value) return std::unexpected(refusal(command, param.key, value.error()));
    out.push_back(std::move(*value));
  }
  return out;
}

}  // namespace ventalora::app
