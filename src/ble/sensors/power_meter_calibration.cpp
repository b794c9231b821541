/*
 * Asks the first cycling-power sensor in the manager's map for a zero-offset compensation and
 * returns once the write has succeeded or failed. The stream that can carry the answer is opened
 * before the write and afterwards moved into a spawned task. That task turns the answer, or its
 * absence, into one event-log line. If no stream could be opened, the request still goes out and
 * the command still succeeds, but no such line is written.
 */
#include "ble/sensors/power_meter_calibration.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "ble/link/characteristics.h"
#include "ble/trainer/control_point_wait.h"
#include "ble/sensors/cycling_power_control.h"
#include "ble/manager/manager.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace ventalora::ble {

namespace {

using boost::asio::awaitable;
using Outcome = std::expected<std::string, std::string>;

// Match function for answer_within: nullopt means keep waiting, so values that do not parse and
// responses to another op code are passed over.
std::optional<CyclingPowerResponse> compensation_answer(std::span<const std::uint8_t> value) {
  auto response = parse_cycling_power_response(value);
  if (!response || response->request_op != cycling_power_op::kStartOffsetCompensation) return std::nullopt;
  return response;
}

// No answer covers both a time-out and a stream that ended early; the two give the same line.
std::string answer_line(const std::optional<CyclingPowerResponse>& answer) {
  if (!answer) return "zero-offset calibration: no answer from the power meter";
  if (answer->result != cycling_power_op::kSuccess) {
    return "zero-offset calibration = ERR: " + cycling_power_result_text(answer->result);
  }
  if (const auto offset = compensation_offset(*answer)) {
    return fmt::format("zero-offset calibration = ok (offset {})", *offset);
  }
  return "zero-offset calibration = ok";
}

// Runs detached, without the manager's lock: only the stream, the event log
// and the clock are touched.
awaitable<void> note_answer(runtime::Receiver<Notification> stream, SharedEventLog events,
                            std::shared_ptr<runtime::Clock> clock) {
  // The clock is passed on by reference, so this coroutine's own shared_ptr has to keep it alive
  // until the wait is over.
  const auto answered = co_await answer_within<CyclingPowerResponse>(
      stream, uuids::kCyclingPowerControlPoint, compensation_answer, *clock, kCalibrationAnswerWait);
  events->push(answer_line(answered.answer));
}

// Enables the Control Point's indications (a standard meter refuses the
// request otherwise) and opens the stream that will carry the answer, before
// the write so an answer that comes at once is kept. None when the meter
// cannot indicate or either step fails: the request goes out all the same.
awaitable<std::optional<runtime::Receiver<Notification>>> listen_for_answer(Peripheral& meter,
                                                                            const Characteristic& control_point) {
  if (!control_point.has(props::kIndicate | props::kNotify)) co_return std::nullopt;
  if (auto subscribed = co_await meter.subscribe(control_point); !subscribed) {
    log::get(log::kBleManager)
        ->warn("Failed to enable Cycling Power Control Point indications: {}", subscribed.error());
    co_return std::nullopt;
  }
  auto opened = co_await meter.notifications();
  if (!opened) co_return std::nullopt;
  co_return std::move(*opened);
}

}  // namespace

awaitable<Outcome> zero_offset_calibration(BleManager& manager) {
  auto logger = log::get(log::kBleManager);
  PeripheralHandle meter;
  // The first match is final: if it has no control point, the command reports that and does not
  // try a second power sensor.
  for (const auto& [id, sensor] : manager.sensors()) {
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
  auto answers = co_await listen_for_answer(*meter, *control_point);
  const auto request = start_offset_compensation_request();
  auto written = co_await meter->write(*control_point, request, WriteType::with_response);
  // Returning here drops the opened stream, so a failed write leaves no task waiting and no "no
  // answer" line in the event log.
  if (!written) co_return std::unexpected("Calibration write failed: " + written.error());
  logger->info("Power meter calibration request sent");
  if (answers) {
    // The task gets the stream, the event log and the clock by value and no reference to the
    // manager, so it can run on after this command has returned.
    runtime::spawn(co_await boost::asio::this_coro::executor,
                   note_answer(std::move(*answers), manager.event_log, manager.clock()));
  }
  co_return std::string("Calibration request sent. Keep cranks still for 5 seconds.");
}

}  // namespace ventalora::ble
