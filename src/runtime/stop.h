#pragma once
// The one way to ask a task, or a plain thread, to stop.
//
//   auto source = StopSource::armed();        // kept by whoever may end the work
//   spawn(ex, loop(stream, source.token()));  // the work holds tokens
//   ...
//   source.request_stop();                    // or drop the source
//
// The work checks `stop_requested()` (a plain thread between its waits) or
// waits for its next item, or a send, together with the stop
// (`recv_or_stop`, `send_or_stop`). Stopping is final and safe from any
// thread; a default StopSource has nothing to stop (its tokens are stopped).
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "runtime/channel.h"

namespace ventalora::runtime {

class StopToken {
 public:
  StopToken() = default;  // stopped

  bool stop_requested() const { return !tx_ || tx_->is_closed(); }

  // Completes once a stop is requested.
  boost::asio::awaitable<void> wait() const {
    if (!tx_) co_return;
    co_await tx_->wait_closed();
  }

 private:
  friend class StopSource;
  explicit StopToken(Sender<bool> tx) : tx_(std::move(tx)) {}
  std::optional<Sender<bool>> tx_;
};

class StopSource {
 public:
  StopSource() = default;  // nothing to stop

  // A source whose work runs until it is stopped.
  static StopSource armed() {
    auto [tx, rx] = channel<bool>(1);
    StopSource source;
    source.rx_.emplace(std::move(rx));
    source.tx_.emplace(std::move(tx));
    return source;
  }

  void request_stop() { rx_.reset(); }
  // True while its work has not been told to stop.
  bool active() const { return rx_.has_value(); }
  StopToken token() const { return tx_ && rx_ ? StopToken(*tx_) : StopToken(); }

 private:
  std::optional<Receiver<bool>> rx_;  // its end is the stop
  std::optional<Sender<bool>> tx_;    // copied into the tokens
};

// (The token is taken by value: a coroutine must not keep a reference to
// its caller's temporary.)
//
// The next item of `rx`, or none: `stopped` tells whether the stop came
// first (the channel itself may still hold items then) or the channel ended.
template <class T>
struct Received {
  std::optional<T> item;
  bool stopped = false;
};

template <class T>
boost::asio::awaitable<Received<T>> recv_or_stop(Receiver<T>& rx, StopToken stop) {
  using boost::asio::experimental::awaitable_operators::operator||;
  if (stop.stop_requested()) co_return Received<T>{std::nullopt, true};
  // A local, not a temporary of the co_await's expression (a g++ 12 fault).
  auto next = rx.recv() || stop.wait();
  auto outcome = co_await std::move(next);
  if (outcome.index() != 0) co_return Received<T>{std::nullopt, true};
  co_return Received<T>{std::move(std::get<0>(outcome)), false};
}

// How a send ended: refused means the receiver is gone or closed.
enum class Delivery { sent, refused, stopped };

// Sends, waiting for room unless the stop comes first.
template <class T>
boost::asio::awaitable<Delivery> send_or_stop(const Sender<T>& tx, T item, StopToken stop) {
  using boost::asio::experimental::awaitable_operators::operator||;
  if (stop.stop_requested()) co_return Delivery::stopped;
  auto send = tx.send(std::move(item)) || stop.wait();
  auto outcome = co_await std::move(send);
  if (outcome.index() != 0) co_return Delivery::stopped;
  co_return std::get<0>(outcome) ? Delivery::sent : Delivery::refused;
}

}  // namespace ventalora::runtime
