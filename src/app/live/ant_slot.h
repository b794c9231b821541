#pragma once
// The ANT+ slot of the program (the stick's manager, or none) and how work
// that blocks on it runs. The slot is taken by awaiting its lock on the
// runtime, so a search or connect that waits its turn holds no thread at
// all; the work then runs on the blocking pool with the slot held until it
// is done. A queue of searches thus delays other blocking work (an export,
// the exit) by no more than the one that runs.
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "ant/manager/manager.h"
#include "runtime/async_mutex.h"
#include "runtime/blocking.h"

namespace ventalora::app {

using AntSlot = std::unique_ptr<ant::AntManager>;
using AntSlotCell = runtime::Shared<AntSlot>;

// `work(slot)` on the blocking pool, the slot held; an exception of the work
// is rethrown here.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&, AntSlot&>> with_ant_slot(AntSlotCell cell,
                                                                          boost::asio::any_io_executor blocking,
                                                                          F work) {
  auto slot = co_await cell->lock();
  AntSlot* held = &*slot;
  auto job = [held, work = std::move(work)]() mutable { return work(*held); };
  co_return co_await runtime::run_blocking(std::move(blocking), std::move(job));
}

}  // namespace ventalora::app
