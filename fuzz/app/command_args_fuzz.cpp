// Any argument text, for any command: decoded values or a refusal, never a
// crash. Valid JSON reaches the decoder; the first byte picks the command.
// A decoded call holds one value per argument, each of its kind's type.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/command_table.h"
#include "app/dispatch/command_args.h"

namespace {

using namespace ventalora::app;

bool holds_kind(const ArgValue& v, ArgKind kind) {
  const bool none = std::holds_alternative<std::monostate>(v);
  switch (kind) {
    case ArgKind::text: return std::holds_alternative<std::string>(v);
    case ArgKind::optional_text: return none || std::holds_alternative<std::string>(v);
    case ArgKind::boolean: return std::holds_alternative<bool>(v);
    case ArgKind::optional_boolean: return none || std::holds_alternative<bool>(v);
    case ArgKind::optional_number: return none || std::holds_alternative<double>(v);
    case ArgKind::optional_integer: return none || std::holds_alternative<std::int32_t>(v);
    case ArgKind::int16: return std::holds_alternative<std::int16_t>(v);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const auto commands = command_table();
  const CommandRow& row = commands[data[0] % commands.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  auto decoded = decode_args(row.name, row.params, ArgsSource{std::move(value)});
  if (decoded) {
    if (decoded->size() != row.params.size()) std::abort();
    for (std::size_t i = 0; i < decoded->size(); ++i) {
      if (!holds_kind((*decoded)[i], row.params[i].kind)) std::abort();
    }
  }
  if (decode_args(row.name, row.params, ArgsSource{RawBytes{}}).has_value() && !row.params.empty()) std::abort();
  return 0;
}
