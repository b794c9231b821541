/*
 * Sends commands to a trainer's Fitness Machine Control Point and reports each as ok or an error
 * text. ftms_write_op makes a single exchange: one write, then a wait for the response to the same
 * op code if a notification stream is open. ftms_op_with_retry builds on it for target power and
 * simulation, adding a start when none is on record and one repeat after control was refused.
 * Requesting control, starting and stopping use the single exchange. The trainer's started flag
 * links the calls: a successful start sets it and a stop clears it.
 */
#include "ble/trainer/ftms.h"

#include <algorithm>

#include <fmt/format.h>

#include "ble/trainer/control_point_wait.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using boost::asio::awaitable;

// Used only in the log line; the wait itself is kFtmsResponseWait, so the two have to be changed
// together.
constexpr const char* kWaitText = "1.5s";

// Joins several lambdas into one callable, so std::visit picks the body by the type held. An
// alternative that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The result code of a response to `op`.
auto response_to(std::uint8_t op) {
  // Captures op by value because the lambda outlives this call. A response that names another op
  // gives nullopt, so a late answer to an earlier command is skipped, not taken for this one.
  return [op](std::span<const std::uint8_t> value) -> std::optional<FtmsResultCode> {
    const auto response = parse_ftms_response(value);
    if (!response || response->request_op != op) return std::nullopt;
    return response->result;
  };
}

FtmsOutcome as_outcome(const std::expected<void, FtmsOpError>& exchanged) {
  if (exchanged) return {};
  return std::unexpected(ftms_error_text(exchanged.error()));
}

}  // namespace

std::string ftms_error_text(const FtmsOpError& error) {
  return std::visit(Overloaded{
                        [](const FtmsRejected& e) {
                          return fmt::format("FTMS op 0x{:02X} rejected by trainer: {}", e.op,
                                             result_code_text(e.code));
                        },
                        [](const FtmsWriteFailed& e) { return "FTMS write failed: " + e.error; },
                    },
                    error);
}

std::string outcome_text(const FtmsOutcome& outcome) { return outcome ? "ok" : "ERR: " + outcome.error(); }

// Has no time limit of its own: it ends with a matching response or, with nullopt, when the stream
// ends.
awaitable<std::optional<FtmsResultCode>> ftms_await_response(runtime::Receiver<Notification>& stream,
                                                             std::uint8_t op) {
  co_return co_await first_answer<FtmsResultCode>(stream, uuids::kFitnessMachineControlPoint, response_to(op));
}

awaitable<std::expected<void, FtmsOpError>> ftms_write_op(const FtmsTrainer& trainer,
                                                           std::span<const std::uint8_t> request) {
  // The op code is read from the first byte below, so an empty request has to be turned away
  // first.
  if (request.empty()) co_return std::unexpected(FtmsWriteFailed{"empty request"});
  const std::uint8_t op = request[0];
  std::optional<runtime::Receiver<Notification>> stream;
  if (trainer.indications_enabled) {
    // Opened before the write, so a response that comes at once is kept.
    // Without one the write's acknowledgement has to do.
    if (auto opened = co_await trainer.peripheral->notifications()) stream = std::move(*opened);
  }
  auto written = co_await trainer.peripheral->write(trainer.control_point, request, WriteType::with_response);
  if (!written) co_return std::unexpected(FtmsWriteFailed{std::move(written.error())});
  // With no stream to listen on, the acknowledged write counts as success and no result code is
  // checked.
  if (!stream) co_return std::expected<void, FtmsOpError>{};

  const auto answered = co_await answer_within<FtmsResultCode>(*stream, uuids::kFitnessMachineControlPoint,
                                                               response_to(op), *trainer.clock, kFtmsResponseWait);
  if (const auto code = answered.answer; code && code->variant() != FtmsResultCode::Success) {
    co_return std::unexpected(FtmsRejected{op, *code});
  }
  // Trainers often apply a request without answering it: silence is no refusal.
  if (!answered.answer) log::get(log::kBleFtms)->warn("FTMS: no response to op 0x{:02X} within {}", op, kWaitText);
  co_return std::expected<void, FtmsOpError>{};
}

awaitable<FtmsOutcome> ftms_request_control(const FtmsTrainer& trainer) {
  const auto request = ftms_request_control_request();
  auto exchanged = co_await ftms_write_op(trainer, request);
  if (exchanged) log::get(log::kBleFtms)->info("FTMS: control requested");
  co_return as_outcome(exchanged);
}

awaitable<FtmsOutcome> ftms_start_resume(const FtmsTrainer& trainer) {
  const auto request = ftms_start_resume_request();
  auto exchanged = co_await ftms_write_op(trainer, request);
  if (exchanged) {
    // Set only after a successful exchange, so after a failed start the next ftms_op_with_retry
    // tries to start again.
    trainer.started->exchange(true);
    log::get(log::kBleFtms)->info("FTMS: start/resume sent");
  }
  co_return as_outcome(exchanged);
}

awaitable<FtmsOutcome> ftms_op_with_retry(const FtmsTrainer& trainer, std::span<const std::uint8_t> request) {
  auto logger = log::get(log::kBleFtms);
  // The 0 only stands in for the log text; ftms_write_op refuses an empty request itself.
  const std::uint8_t op = request.empty() ? 0 : request[0];
  if (!trainer.started->load()) {
    // A failed start is logged and not returned: the request is tried all the same, and its own
    // result decides.
    auto started = co_await ftms_start_resume(trainer);
    if (!started) logger->warn("FTMS: start before op 0x{:02X} failed: {}", op, started.error());
  }
  auto first = co_await ftms_write_op(trainer, request);
  if (first) co_return FtmsOutcome{};
  // get_if gives null for a failed write. Only a refusal for lack of control is worth repeating;
  // every other error goes back to the caller at once.
  const auto* rejected = std::get_if<FtmsRejected>(&first.error());
  if (rejected == nullptr || rejected->code.variant() != FtmsResultCode::ControlNotPermitted) {
    co_return std::unexpected(ftms_error_text(first.error()));
  }
  logger->warn("FTMS: control not permitted — re-requesting control");
  // Control has to be regained before the start, and both must succeed before the request is
  // repeated. The repeat is not retried, so the longest run is five writes: start, request,
  // control, start, request.
  if (auto control = co_await ftms_request_control(trainer); !control) co_return control;
  if (auto started = co_await ftms_start_resume(trainer); !started) co_return started;
  co_return as_outcome(co_await ftms_write_op(trainer, request));
}

// The fixed limits come first, then the trainer's own range. With a range of 50 to 400, -20
// becomes 0 and then 50. With a minimum of 200 above a maximum of 150, 0 becomes 200 and then 150.
std::int16_t ftms_clamp_target_watts(std::int16_t watts, const std::optional<FtmsPowerRange>& range) {
  std::int16_t target = std::clamp<std::int16_t>(watts, 0, kFtmsMaxTargetWatts);
  if (range) {
    // Not std::clamp, which needs min <= max: a trainer may report a minimum
    // above its maximum, and then the maximum wins.
    target = std::max(target, range->min_watts);
    target = std::min(target, range->max_watts);
  }
  return target;
}

awaitable<FtmsOutcome> ftms_set_target_power(const FtmsTrainer& trainer, std::int16_t watts) {
  auto logger = log::get(log::kBleFtms);
  // Unknown features let the request through, and the trainer's answer decides; only a known
  // feature word with the bit clear refuses it here.
  if (trainer.target_features && (*trainer.target_features & kFtmsErgBit) == 0) {
    co_return std::unexpected(std::string("Trainer does not support target power (ERG)"));
  }
  const std::int16_t target = ftms_clamp_target_watts(watts, trainer.power_range);
  if (target != watts) logger->info("FTMS: requested {}W, clamped to {}W", watts, target);
  // The calls below get a view of these bytes, so this local has to outlive both the first attempt
  // and the repeat.
  const auto request = ftms_target_power_request(target);
  auto sent = co_await ftms_op_with_retry(trainer, request);
  if (sent) logger->info("FTMS: target power set to {}W", target);
  co_return sent;
}

awaitable<FtmsOutcome> ftms_set_simulation(const FtmsTrainer& trainer, double grade_pct) {
  // As with target power, only a known feature word without the bit refuses; a missing one does
  // not.
  if (trainer.target_features && (*trainer.target_features & kFtmsSimulationBit) == 0) {
    co_return std::unexpected(std::string("Trainer does not support simulation mode"));
  }
  const auto request = ftms_simulation_request(grade_pct);
  auto sent = co_await ftms_op_with_retry(trainer, request);
  if (sent) log::get(log::kBleFtms)->info("FTMS: simulation mode set (grade {:.1f}%)", grade_pct);
  co_return sent;
}

awaitable<FtmsOutcome> ftms_stop(const FtmsTrainer& trainer) {
  // Cleared before the write and whatever its result, so even after a failed stop the next target
  // power or simulation request sends a start first.
  trainer.started->exchange(false);
  const auto request = ftms_stop_request();
  auto exchanged = co_await ftms_write_op(trainer, request);
  if (exchanged) log::get(log::kBleFtms)->info("FTMS: stop sent");
  co_return as_outcome(exchanged);
}

}  // namespace ventalora::ble
