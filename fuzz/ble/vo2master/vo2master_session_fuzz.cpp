// A VO2 Master session of any notifications: records of every kind and
// length in any order, command outputs with any codes and reference
// readings, through breath assembly and the status model. Breath counts only
// grow by one, frames carry their defaults, the published status and the
// snapshot event are well formed.
//
// Input: a sequence of [selector][length][bytes...] entries; selector % 6
// picks ventilatory, gas exchange, environment, command output, reference or
// a start of live mode.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include <nlohmann/json.hpp>

#include "ble/vo2master/vo2master_records.h"
#include "ble/vo2master/vo2master_state.h"
#include "json/writer.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Vo2MasterState state;
  std::span<const std::uint8_t> in(data, size);
  std::uint64_t dropped = 0;
  while (in.size() >= 2) {
    const std::uint8_t selector = in[0] % 6;
    const std::size_t length = std::min<std::size_t>(in[1], in.size() - 2);
    const auto bytes = in.subspan(2, length);
    in = in.subspan(2 + length);
    if (selector < 3) {
      const std::uint32_t before = state.breath_count;
      const auto outcome = state.accept_record(static_cast<Vo2MasterRecordKind>(selector), bytes);
      if (const auto* frame = std::get_if<ventalora::calc::BreathFrame>(&outcome)) {
        if (frame->breath_count != before + 1 || state.breath_count != before + 1) std::abort();
        if (frame->temperature_c != 37.0 || frame->humidity_pct != 100.0 || frame->ie_ratio != 1.0) std::abort();
        if (!frame->device_vo2_ml_min || !frame->device_vco2_ml_min || !frame->device_ve_l_min) std::abort();
        if (frame->breath_duration_s <= 0.6) std::abort();  // frequency below 100 /min
      } else {
        if (state.breath_count != before) std::abort();
        if (std::holds_alternative<Vo2MasterRecordError>(outcome)) ++dropped;
      }
    } else if (selector == 3) {
      if (const auto output = decode_command_output(bytes)) state.apply_command_output(output->id, output->value);
    } else if (selector == 4) {
      if (const auto reading = decode_reference(bytes)) state.apply_reference(*reading);
    } else {
      state.discard_partial_breath();
    }
  }
  const Vo2MasterStatus status = state.snapshot();
  if (status.dropped_frame_count != dropped) std::abort();
  if (!nlohmann::json::accept(ventalora::json::to_text(status))) std::abort();
  const AnalyserEvent event = state.snapshot_event();
  if (event.kind != "snapshot" || event.code || event.message.find("firmware=") != 0) std::abort();
  return 0;
}
