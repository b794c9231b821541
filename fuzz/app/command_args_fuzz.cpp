// Any argument text, for any command: decoded values or a refusal, never a
// crash. Valid JSON reaches the decoder; the first byte picks the command.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_args.h"
#include "app/command_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventalora::app;
  if (size == 0) return 0;
  const auto commands = command_table();
  const CommandDef& def = commands[data[0] % commands.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  (void)decode_args(def.name, def.params, ArgsSource{std::move(value)});
  (void)decode_args(def.name, def.params, ArgsSource{RawBytes{}});
  return 0;
}
