// A VO2 Master command output of any bytes decodes only at exactly 4 bytes,
// and the state model takes any (id, value) without a crash, giving texts
// that are safe to show.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/vo2master/vo2master_records.h"
#include "ble/vo2master/vo2master_state.h"
#include "json/utf8.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto output = decode_command_output(std::span<const std::uint8_t>(data, size));
  if (output.has_value() != (size == 4)) std::abort();
  if (!output) return 0;
  if ((output->id == 1 || output->id == 2) && output->value > 0xff) std::abort();
  Vo2MasterState state;
  const auto event = state.apply_command_output(output->id, output->value);
  if (event && (event->kind.empty() || !ventalora::json::is_valid_utf8(event->message))) std::abort();
  if (vo2master_message_text(output->value).empty()) std::abort();
  return 0;
}
