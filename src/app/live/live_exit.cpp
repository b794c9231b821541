#include "app/live/live_exit.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "app/live/live_bridge.h"
#include "log/log.h"

namespace ventalora::app {

pipeline::ExitOutcome finish_recording_at_exit(const AppState& state, pipeline::ExitBudget budget) {
  // The finishing step runs on a loop of this thread; the live tasks go on
  // on the runtime, which is still alive here.
  auto io = std::make_unique<boost::asio::io_context>();
  auto outcome = std::make_shared<std::optional<pipeline::ExitOutcome>>();
  boost::asio::co_spawn(*io, pipeline::finish_recording_at_exit(live_state(state), budget),
                        [outcome](std::exception_ptr error, pipeline::ExitOutcome result) {
                          if (error) {
                            *outcome = pipeline::ExitOutcome::failed;
                            try {
                              std::rethrow_exception(error);
                            } catch (const std::exception& e) {
                              log::get(log::kApp)->error("Finishing the recording at exit failed: {}", e.what());
                            } catch (...) {
                            }
                            return;
                          }
                          *outcome = result;
                        });
  // A hard stop in real time on top of the clock's budget: the program ends
  // whatever happens here.
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(budget.settle + budget.finish) +
                     std::chrono::seconds(1);
  io->run_for(limit);
  if (!*outcome) {
    log::get(log::kApp)->error("Finishing the recording at exit did not complete in time");
    // Handlers of the unfinished step may still be queued elsewhere: the
    // loop is left to the end of the process rather than destroyed under them.
    io.release();
    return pipeline::ExitOutcome::failed;
  }
  return **outcome;
}

}  // namespace ventalora::app
