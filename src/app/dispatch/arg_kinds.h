#pragma once
// The kinds of a command's arguments as types for the row builder: the
// ArgKind a key is decoded by, and the type its body takes the value as.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/dispatch/command_args.h"

namespace ventalora::app {

template <ArgKind K, class T>
struct RequiredKind {
  static constexpr ArgKind kind = K;
  using type = T;
  static type from(ArgValue& value) { return std::get<T>(std::move(value)); }
};

template <ArgKind K, class T>
struct OptionalKind {
  static constexpr ArgKind kind = K;
  using type = std::optional<T>;
  static type from(ArgValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    return std::get<T>(std::move(value));
  }
};

struct Text : RequiredKind<ArgKind::text, std::string> {};
struct OptionalText : OptionalKind<ArgKind::optional_text, std::string> {};
struct Boolean : RequiredKind<ArgKind::boolean, bool> {};
struct OptionalBoolean : OptionalKind<ArgKind::optional_boolean, bool> {};
struct OptionalNumber : OptionalKind<ArgKind::optional_number, double> {};
struct OptionalInteger : OptionalKind<ArgKind::optional_integer, std::int32_t> {};
struct Int16 : RequiredKind<ArgKind::int16, std::int16_t> {};

// One declared argument: its key, of kind `Kind`.
template <class Kind>
struct Arg {
  std::string_view key;
};

// Keys are literals: the row keeps a view of them.
template <class Kind, std::size_t N>
constexpr Arg<Kind> arg(const char (&key)[N]) {
  return Arg<Kind>{std::string_view(key, N - 1)};
}

}  // namespace ventalora::app
