/*
 * Runs a zero-offset calibration as one request and one awaited answer on a power meter's control
 * point. The coroutine picks the first power sensor of the manager, starts listening if the
 * control point can answer, writes the request and waits through the manager's clock.
 * compensation_answer() sorts the matching response out of the stream, and outcome_of() turns what
 * the wait gave into the text for the user. Listening has to come before the write.
 */
#include "ble/power_meter_calibration.h"

#include <fmt/format.h>

#include "ble/characteristics.h"
#include "ble/control_point_wait.h"
#include "ble/cycling_power_control.h"
#include "ble/manager.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using Outcome = std::expected<std::string, std::string>;

// Used as the filter of the wait: nullopt for a value that does not parse or that answers another
// request, so a response to a different operation is not taken for the calibration's.
std::optional<CyclingPowerResponse> compensation_answer(std::span<const std::uint8_t> value) {
  auto response = parse_cycling_power_response(value);
  if (!response || response->request_op != cycling_power_op::kStartOffsetCompensation) return std::nullopt;
  return response;
}

// A time-out is tested first, since it and an ended connection both come without a usable answer.
// A refusal is next, and only a successful response is asked for its offset, which may be absent
// without making the calibration a failure.
Outcome outcome_of(const TimedAnswer<CyclingPowerResponse>& answered) {
  if (answered.timed_out) {
    return std::unexpected(fmt::format("The power meter did not answer the zero-offset calibration within {} s.",
                                       kCalibrationAnswerWait.count()));
  }
  if (!answered.answer) {
    return std::unexpected(
        std::string("The power meter's connection ended before it answered the zero-offset calibration."));
  }
  const CyclingPowerResponse& response = *answered.answer;
  if (response.result != cycling_power_op::kSuccess) {
    return std::unexpected("The power meter refused the zero-offset calibration: " +
                           cycling_power_result_text(response.result));
  }
  if (const auto offset = compensation_offset(response)) {
    return fmt::format("Zero-offset calibration done: the power meter reports an offset of {}.", *offset);
  }
  return std::string("Zero-offset calibration done (the power meter reported no offset value).");
}

}  // namespace

boost::asio::awaitable<Outcome> zero_offset_calibration(BleManager& manager) {
  auto logger = log::get(log::kBleManager);
  PeripheralHandle meter;
  // The map iterates in connection order, so this is the power sensor connected first. The search
  // ends there even if its handle is null, which then reads as no power meter.
  for (const auto& [id, sensor] : manager.sensors) {
    if (sensor.info.device_type == DeviceType::CyclingPower) {
      meter = sensor.peripheral;
      break;
    }
  }
  if (!meter) co_return std::unexpected(std::string("No power meter connected"));
  const auto control_point = find_characteristic(*meter, uuids::kCyclingPowerControlPoint);
  if (!control_point) {
    co_return std::unexpected(std::string(
        "This device has no Cycling Power Control Point (0x2A66) and cannot be zero-offset calibrated. FTMS-only "
        "trainers are calibrated by a spindown in the manufacturer's own app."));
  }
  logger->info("Sending zero-offset calibration to power meter...");

  // Listening before the write, so an answer that comes at once is kept.
  std::optional<runtime::Receiver<Notification>> stream;
  if (control_point->has(props::kIndicate | props::kNotify)) {
    auto subscribed = co_await meter->subscribe(*control_point);
    if (!subscribed) {
      co_return std::unexpected("Failed to enable Cycling Power Control Point indications: " + subscribed.error());
    }
    auto opened = co_await meter->notifications();
    if (!opened) co_return std::unexpected("Failed to listen for the power meter's answer: " + opened.error());
    stream = std::move(*opened);
  }
  // Each return above leaves the meter without a request: it is written only once the device and
  // its control point are found and any listening is set up.
  const auto request = start_offset_compensation_request();
  auto written = co_await meter->write(*control_point, request, WriteType::with_response);
  if (!written) co_return std::unexpected("Calibration write failed: " + written.error());
  logger->info("Power meter calibration request sent");
  // Without a stream no answer can be received, so a successful write is all that can be reported.
  if (!stream) co_return std::string("Calibration request sent. Keep cranks still for 5 seconds.");

  // The wait begins after the write has completed; an answer that arrived in between is already
  // held by the stream.
  const auto answered = co_await answer_within<CyclingPowerResponse>(
      *stream, uuids::kCyclingPowerControlPoint, compensation_answer, *manager.clock(), kCalibrationAnswerWait);
  auto outcome = outcome_of(answered);
  if (outcome) {
    logger->info("Power meter calibration: {}", *outcome);
  } else {
    logger->warn("Power meter calibration failed: {}", outcome.error());
  }
  co_return outcome;
}

}  // namespace ventalora::ble
