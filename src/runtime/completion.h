#pragma once
// How our waiting operations finish an Asio completion handler: the handler
// runs on its own associated executor (never inside the call that woke it),
// and that executor counts the operation as outstanding work while it waits,
// so an io_context running it does not return early.
#include <cstdint>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace ventalora::runtime::detail {

// Wraps `handler` into a callable that posts it, with the arguments given,
// to the handler's executor.
template <class Handler>
auto post_later(Handler handler) {
  auto ex = boost::asio::get_associated_executor(handler);
  auto work = boost::asio::prefer(ex, boost::asio::execution::outstanding_work.tracked);
  return [h = std::move(handler), work = std::move(work)](auto&&... args) mutable {
    boost::asio::post(work, [h = std::move(h), ... a = std::forward<decltype(args)>(args)]() mutable {
      std::move(h)(std::move(a)...);
    });
  };
}

// Connects a cancellation request on `slot` (taken from the handler before it
// was wrapped) to `cancel(*state, id)`. `cancel` must do nothing when the
// waiter `id` has already been completed.
template <class Slot, class State, class Cancel>
void on_cancel(Slot& slot, State state, std::uint64_t id, Cancel cancel) {
  if (!slot.is_connected()) return;
  slot.assign([state = std::move(state), id, cancel](boost::asio::cancellation_type type) {
    if (type != boost::asio::cancellation_type::none) cancel(*state, id);
  });
}

}  // namespace ventalora::runtime::detail
