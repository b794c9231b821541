/*
 * Answers a calibration request from the slot's state or hands it to the driver.
 */
#include "ble/manager/calibration.h"

#include "ble/manager/analyser_kinds.h"

namespace ventalora::ble {

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser(AnalyserSlot& analyser_slot) {
  using Failure = std::unexpected<std::string>;
  if (!analyser_slot.kind) co_return Failure("No spirometry device connected");
  const AnalyserKind* kind = analyser_kind(*analyser_slot.kind);
  // Tested before the driver, so a kind that refuses answers with its own text even when the slot
  // holds no driver.
  if (kind != nullptr && kind->calibration_refusal) co_return Failure(std::string(*kind->calibration_refusal));
  if (!analyser_slot.driver) co_return Failure("Not connected");
  co_return co_await analyser_slot.driver->calibrate();
}

}  // namespace ventalora::ble
