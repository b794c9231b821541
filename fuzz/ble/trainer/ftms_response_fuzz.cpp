// Any Control Point value of a trainer or power meter, and any value read
// from a trainer at setup, parses to a response (or a value) that agrees
// with its bytes, or to a stated failure.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ble/sensors/cycling_power_control.h"
#include "ble/trainer/ftms_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventalora::ble;
  const std::span<const std::uint8_t> value(data, size);

  const auto ftms = parse_ftms_response(value);
  if (ftms.has_value() != (size >= 3 && data[0] == 0x80)) std::abort();
  if (ftms) {
    if (ftms->request_op != data[1] || ftms->result.wire != data[2]) std::abort();
    const std::string text = result_code_text(ftms->result);
    if (text.empty()) std::abort();
    if ((ftms->result.variant() == FtmsResultCode::Reserved) != (data[2] == 0 || data[2] > 5)) std::abort();
  }

  const auto cp = parse_cycling_power_response(value);
  if (cp.has_value() != (size >= 3 && data[0] == 0x20)) std::abort();
  if (cp) {
    if (cp->request_op != data[1] || cp->result != data[2] || cp->parameter.size() != size - 3) std::abort();
    const auto offset = compensation_offset(*cp);
    if (offset.has_value() != (data[1] == 0x0C && data[2] == 0x01 && size >= 5)) std::abort();
    if (cycling_power_result_text(cp->result).empty()) std::abort();
  }

  const auto features = parse_target_features(value);
  if (features.has_value() != (size >= 8)) std::abort();
  const auto range = parse_power_range(value);
  if (range.has_value() != (size >= 6)) std::abort();
  return 0;
}
