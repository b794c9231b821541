/*
 * Finishes a running recording at program exit, in an order that lets buffered breaths be stored
 * first. The session lookup, stopping the streams and draining the tasks share one deadline;
 * finishing the session has its own budget. A failure or timeout in those earlier steps does not
 * prevent the finish.
 */
#include "pipeline/exit_finish.h"

#include <optional>
#include <string>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "log/log.h"
#include "pipeline/recording_control.h"

namespace ventalora::pipeline {

namespace {

using boost::asio::awaitable;
using namespace boost::asio::experimental::awaitable_operators;

awaitable<std::optional<std::string>> current_session(const LiveState& state) {
  co_return *co_await state.target.current_session_id->lock();
}

// The result of `op`, or none when `limit` of the clock's time passed first
// (the operation is then cancelled at its wait).
template <class T>
awaitable<std::optional<T>> within(awaitable<T> op, runtime::Clock& clock, runtime::Clock::Duration limit) {
  // Whichever side completes first cancels the other; index 0 is the operation, index 1 the sleep.
  auto outcome = co_await (std::move(op) || clock.sleep(limit));
  if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
  co_return std::nullopt;
}

// Never negative: once the deadline has passed, the next step gets a limit of zero. With a settle
// time of 2 s and 1.5 s used, 0.5 s is left.
runtime::Clock::Duration remaining(runtime::Clock& clock, runtime::Clock::SteadyTime deadline) {
  return std::max(deadline - clock.now(), runtime::Clock::Duration::zero());
}

}  // namespace

awaitable<ExitOutcome> finish_recording_at_exit(LiveState state, ExitBudget budget) {
  auto logger = log::get(log::kApp);
  runtime::Clock& clock = *state.target.clock;
  const auto settle_by = clock.now() + budget.settle;

  auto session = co_await within(current_session(state), clock, budget.settle);
  // Two levels of optional: an empty outer one means the lookup timed out, which does not prove
  // there is no session, so only an empty inner one ends here.
  if (session && !*session) co_return ExitOutcome::nothing_recorded;

  // No new breaths, then let the tasks store what is buffered while the
  // recording flag still stands.
  auto stopped = co_await within(state.devices->stop_streams(), clock, remaining(clock, settle_by));
  if (stopped && !*stopped) logger->error("Failed to stop the analyser at exit: {}", stopped->error());
  if (state.tasks && !co_await state.tasks->drain(clock, remaining(clock, settle_by))) {
    logger->error("Live tasks did not settle at exit; finishing the session anyway");
  }

  // Lowered only after the drain, because show_and_store checks this flag and would show the
  // buffered breaths without storing them.
  state.target.recording->store(false);
  auto finished = co_await within(finish_recorded_session(state), clock, budget.finish);
  if (!finished) {
    logger->error("Could not finish the recorded session at exit: the session is still in use");
    co_return ExitOutcome::failed;
  }
  if (!*finished) {
    logger->error("{}", finished->error());
    co_return ExitOutcome::failed;
  }
  // After a timed-out lookup the id is unknown here, so there is nothing to log although the
  // finish succeeded.
  if (session && *session) logger->info("Recording finished at exit, session ID: {}", **session);
  co_return ExitOutcome::finished;
}

}  // namespace ventalora::pipeline
