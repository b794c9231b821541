#pragma once
// What a command body returns: the JSON value the call resolves to, or an
// error text that rejects it.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "json/writer.h"

namespace ventalora::app {

// The JSON text of the call's value.
struct Reply {
  std::string json;
};

using CommandResult = std::expected<Reply, std::string>;

namespace reply {

// Nothing: the call resolves to null. Given the outcome of a step that
// returns nothing, its failure rejects the call with the failure's own text.
inline CommandResult nothing(std::expected<void, std::string> outcome = {}) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return Reply{"null"};
}
inline Reply boolean(bool b) { return {b ? "true" : "false"}; }
// A text, delivered as a JSON string. Commands whose result is "JSON text"
// pass the document's text here; the interface parses it.
inline Reply text(std::string_view s) { return {json::to_text(s)}; }
// A record (or an optional one: null when empty), delivered as a JSON value.
template <class T>
Reply record(const T& value) {
  return {json::to_text(value)};
}

}  // namespace reply

}  // namespace ventalora::app
