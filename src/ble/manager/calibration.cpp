#include "ble/manager/calibration.h"

#include "ble/manager/analyser_kinds.h"

namespace ventalora::ble {

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser(SpiroConnection& spiro) {
  using Failure = std::unexpected<std::string>;
  if (!spiro.kind) co_return Failure("No spirometry device connected");
  const AnalyserKind* kind = analyser_kind(*spiro.kind);
  if (kind != nullptr && kind->calibration_refusal) co_return Failure(std::string(*kind->calibration_refusal));
  if (!spiro.driver) co_return Failure("Not connected");
  co_return co_await spiro.driver->calibrate();
}

}  // namespace ventalora::ble
