#pragma once
// Driving a smart trainer through its Fitness Machine Control Point
// (ftms_protocol.h has the bytes): the trainer handle, one request-and-
// response exchange with its 1.5 s wait for the trainer's confirmation, the
// one retry after "control not permitted", and the trainer operations the
// connect-time setup (ftms_setup.h) and the trainer commands call.
//
// Every operation runs on the async runtime while its caller holds the
// manager's lock, so at most one exchange is in flight. Each exchange opens
// its own notification stream, so the power stream of the same trainer
// neither loses its notifications nor takes the responses. Log target
// ventalora_lib::ble::ftms.
//
// A trainer that refuses a request (a result code other than Success) or
// whose write fails makes the request fail. Silence is no refusal: a request
// that gets no response within 1.5 s (or whose stream ends first) counts as
// done, with a warning, since trainers commonly apply a target without
// confirming it. A trainer whose Control Point cannot indicate (the setup
// could not enable indications) is never waited for: its write
// acknowledgement is all there is.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/trainer/ftms_protocol.h"
#include "ble/link/link.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::ble {

inline constexpr std::chrono::milliseconds kFtmsResponseWait{1500};
// The highest power ever sent, whatever range the trainer reports.
inline constexpr std::int16_t kFtmsMaxTargetWatts = 2500;

// The handle of one connected trainer. Copies share the `started` flag.
struct FtmsTrainer {
  std::optional<std::uint32_t> target_features;  // absent until read at setup
  std::optional<FtmsPowerRange> power_range;     // absent until read at setup
  PeripheralHandle peripheral;
  // True after a Start or Resume that was not refused (answered or not),
  // false from the start of a Stop.
  std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
  Characteristic control_point;
  bool indications_enabled = false;  // set once at setup; without it no response is awaited
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();  // times the response wait
};

// The trainer answered with anything but Success.
struct FtmsRejected {
  std::uint8_t op = 0;
  FtmsResultCode code;
};
// The write itself failed; the library's text.
struct FtmsWriteFailed {
  std::string error;
};
using FtmsOpError = std::variant<FtmsRejected, FtmsWriteFailed>;

// "FTMS op 0x{:02X} rejected by trainer: {code}" or "FTMS write failed: {}".
std::string ftms_error_text(const FtmsOpError& error);

using FtmsOutcome = std::expected<void, std::string>;

// An outcome as the event log shows it: "ok" or "ERR: {text}".
std::string outcome_text(const FtmsOutcome& outcome);

// One exchange of `request` (at least the op code). No response within
// 1.5 s, or the stream ending first, logs "FTMS: no response to op 0x{:02X}
// within 1.5s" and succeeds. When no notification stream can be opened the
// write's acknowledgement is the answer.
boost::asio::awaitable<std::expected<void, FtmsOpError>> ftms_write_op(const FtmsTrainer& trainer,
                                                                        std::span<const std::uint8_t> request);

// The first response to `op` on the stream (from 0x2AD9, 80 op rc); others
// are skipped. None when the stream ends first.
boost::asio::awaitable<std::optional<FtmsResultCode>> ftms_await_response(runtime::Receiver<Notification>& stream,
                                                                          std::uint8_t op);

// An exchange preceded by Start or Resume when the trainer is not started,
// and repeated once after Request Control and Start or Resume when the
// trainer answers "control not permitted".
boost::asio::awaitable<FtmsOutcome> ftms_op_with_retry(const FtmsTrainer& trainer,
                                                       std::span<const std::uint8_t> request);

boost::asio::awaitable<FtmsOutcome> ftms_request_control(const FtmsTrainer& trainer);
boost::asio::awaitable<FtmsOutcome> ftms_start_resume(const FtmsTrainer& trainer);

// The target sent for `watts`: within 0 to 2500 W, then within the reported
// range when one is known (its maximum wins over a minimum above it). Never
// rounded to the range's step.
std::int16_t ftms_clamp_target_watts(std::int16_t watts, const std::optional<FtmsPowerRange>& range);

// ERG at `watts`, clamped to what can be sent (ftms_clamp_target_watts);
// a clamp is logged as "FTMS: requested {}W, clamped to {}W". Refused before
// anything is written only for features known without the ERG bit:
// "Trainer does not support target power (ERG)".
boost::asio::awaitable<FtmsOutcome> ftms_set_target_power(const FtmsTrainer& trainer, std::int16_t watts);

// A road of `grade_pct` percent. Refused before anything is written: "Trainer
// does not support simulation mode" (features known without the bit).
boost::asio::awaitable<FtmsOutcome> ftms_set_simulation(const FtmsTrainer& trainer, double grade_pct);

// Stop (08 01), once, without Start before it or a retry; `started` is false
// from its beginning whatever the outcome.
boost::asio::awaitable<FtmsOutcome> ftms_stop(const FtmsTrainer& trainer);

}  // namespace ventalora::ble
