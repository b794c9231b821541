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
//
// How a wait races the stop: the waiting receive (or send) is queued on its
// channel as usual, and the stop keeps a wake for it. Whichever side takes
// the waiter out of the channel's queue first completes it: the channel with
// the item (or the end, or the send's result), the stop's wake with
// "stopped". The loser finds nothing to do, so nothing is cancelled and no
// exception is thrown; the wake left behind is withdrawn when the wait is
// over. A wait can still be cancelled through the awaiting coroutine's
// cancellation slot, which throws operation_aborted as every wait of the
// runtime does.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/channel.h"
#include "runtime/completion.h"

namespace ventalora::runtime {

namespace detail {

// What a StopSource shares with its tokens: the flag, and the wakes to run
// once it is set.
class StopState : public std::enable_shared_from_this<StopState> {
 public:
  // Run once with no error when the stop is requested; a wait's own wake
  // may also be run with operation_aborted by its cancellation.
  using Wake = std::move_only_function<void(boost::system::error_code)>;

  bool stop_requested() const { return stopped_.load(std::memory_order_acquire); }

  std::uint64_t next_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

  // Keeps `wake` (moved from) under `id` until the stop; false, `wake` left
  // untouched, when the stop has been requested already.
  bool on_stop(std::uint64_t id, Wake& wake) {
    std::lock_guard lock(mutex_);
    if (stopped_.load(std::memory_order_relaxed)) return false;
    kept_.push_back({id, std::move(wake)});
    return true;
  }

  // Takes back the wake kept under `id`, uncalled; empty once the stop has
  // taken it to run.
  Wake withdraw(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (auto& k : kept_) {
      if (k.id != id) continue;
      Wake wake = std::move(k.wake);
      k = std::move(kept_.back());
      kept_.pop_back();
      return wake;
    }
    return {};
  }

  // Sets the flag (once) and runs every kept wake, outside the lock.
  void request_stop() {
    std::vector<Kept> due;
    {
      std::lock_guard lock(mutex_);
      if (stopped_.load(std::memory_order_relaxed)) return;
      stopped_.store(true, std::memory_order_release);
      due.swap(kept_);
    }
    for (auto& k : due) k.wake({});
  }

  // Wakes kept now (waits racing this stop).
  std::size_t kept() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
  }

 private:
  struct Kept {
    std::uint64_t id;
    Wake wake;
  };
  mutable std::mutex mutex_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> next_id_{1};
  std::vector<Kept> kept_;
};

struct StopAccess;

}  // namespace detail

class StopToken {
 public:
  StopToken() = default;  // stopped

  bool stop_requested() const { return !state_ || state_->stop_requested(); }

  // Completes once a stop is requested. Cancellable like every wait here.
  boost::asio::awaitable<void> wait() const { return wait_on(state_); }

 private:
  friend class StopSource;
  friend struct detail::StopAccess;
  explicit StopToken(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}

  static boost::asio::awaitable<void> wait_on(std::shared_ptr<detail::StopState> state) {
    if (!state || state->stop_requested()) co_return;
    detail::StopState* st = state.get();
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(boost::system::error_code)>(
        // Only trivially copyable captures: g++ 12 destroys a lambda written
        // inside a co_await expression twice, which owning captures do not survive.
        [st](auto handler) {
          auto slot = boost::asio::get_associated_cancellation_slot(handler);
          auto id = st->next_id();
          detail::on_cancel(slot, st->shared_from_this(), id, [](detail::StopState& s, std::uint64_t waiter) {
            if (auto wake = s.withdraw(waiter)) wake(boost::asio::error::operation_aborted);
          });
          detail::StopState::Wake wake = detail::post_later(std::move(handler));
          if (!st->on_stop(id, wake)) wake({});
        },
        boost::asio::use_awaitable);
  }

  std::shared_ptr<detail::StopState> state_;
};

class StopSource {
 public:
  StopSource() = default;  // nothing to stop
  StopSource(StopSource&&) noexcept = default;
  // The work of the source assigned over is stopped.
  StopSource& operator=(StopSource&& other) noexcept {
    if (this != &other) {
      request_stop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  StopSource(const StopSource&) = delete;
  StopSource& operator=(const StopSource&) = delete;
  ~StopSource() { request_stop(); }

  // A source whose work runs until it is stopped.
  static StopSource armed() {
    StopSource source;
    source.state_ = std::make_shared<detail::StopState>();
    return source;
  }

  void request_stop() {
    if (state_) std::exchange(state_, nullptr)->request_stop();
  }
  // True while its work has not been told to stop.
  bool active() const { return state_ != nullptr; }
  StopToken token() const { return state_ ? StopToken(state_) : StopToken(); }

 private:
  std::shared_ptr<detail::StopState> state_;  // shared with the tokens
};

// (The token is taken by value: a coroutine must not keep a reference to
// its caller's temporary.)
//
// The next item of `rx`, or none: `stopped` tells whether the stop came
// first (the channel itself may still hold items then) or the channel ended.
// With a consumer (the overload below) `consumer_gone` tells that the
// consumer's channel refuses sends (its receiver is gone or it was closed).
template <class T>
struct Received {
  std::optional<T> item;
  bool stopped = false;
  bool consumer_gone = false;
};

// How a send ended: refused means the receiver is gone or closed.
enum class Delivery { sent, refused, stopped };

namespace detail {

struct StopAccess {
  static const std::shared_ptr<StopState>& state(const StopToken& token) { return token.state_; }
};

// The codes with which a raced wait's waiter is completed when the stop, or
// the consumer's end, takes it out of its channel; they become outcomes
// before the waiting task sees them.
inline boost::system::error_code stop_came() { return boost::asio::error::shut_down; }
inline boost::system::error_code consumer_left() { return boost::asio::error::broken_pipe; }

// What may end one wait on a channel besides the channel itself: the stop,
// and, if given, the end of a consumer's channel (another channel than the
// one waited on). Lives in the waiting coroutine's frame; when the wait is
// over it withdraws whichever of its wakes did not run.
template <class U>
class WaitEnds {
 public:
  WaitEnds(std::shared_ptr<StopState> stop, std::shared_ptr<ChannelState<U>> consumer)
      : stop_(std::move(stop)), consumer_(std::move(consumer)) {}
  WaitEnds(const WaitEnds&) = delete;
  WaitEnds& operator=(const WaitEnds&) = delete;
  ~WaitEnds() {
    if (stop_id_) (void)stop_->withdraw(stop_id_);
    if (consumer_id_) (void)consumer_->withdraw_closed(consumer_id_);
  }

  // Checks, after the waiter was queued, for a stop or an end that came while
  // arming and so found no waiter to take back. Holds its own references: the
  // waiting coroutine may be resumed, its WaitEnds gone, as soon as the
  // waiter is queued.
  struct Late {
    std::shared_ptr<StopState> stop;
    std::shared_ptr<ChannelState<U>> consumer;
    std::optional<boost::system::error_code> came() const {
      if (stop->stop_requested()) return stop_came();
      if (consumer && consumer->closed()) return consumer_left();
      return std::nullopt;
    }
  };

  // Called before the waiter `id` is queued on `channel`. `take_back(channel,
  // id, code)` takes the waiter out of the queue, if it is still there, and
  // completes it with `code`.
  template <class C, class TakeBack>
  Late arm(const std::shared_ptr<C>& channel, std::uint64_t id, TakeBack take_back) {
    const auto sid = stop_->next_id();
    StopState::Wake on_stop = [channel, id, take_back](boost::system::error_code) {
      take_back(*channel, id, stop_came());
    };
    if (stop_->on_stop(sid, on_stop)) stop_id_ = sid;
    if (consumer_) {
      const auto cid = consumer_->next_id();
      if (consumer_->on_closed(cid, [channel, id, take_back](boost::system::error_code) {
            take_back(*channel, id, consumer_left());
          })) {
        consumer_id_ = cid;
      }
    }
    return Late{stop_, consumer_};
  }

 private:
  std::shared_ptr<StopState> stop_;
  std::shared_ptr<ChannelState<U>> consumer_;
  std::uint64_t stop_id_ = 0;
  std::uint64_t consumer_id_ = 0;
};

// `consumer` may be null (no consumer to watch).
template <class T, class U>
boost::asio::awaitable<Received<T>> recv_racing(Receiver<T>& rx, StopToken stop, const Sender<U>* consumer) {
  using State = ChannelState<T>;
  if (stop.stop_requested()) co_return Received<T>{std::nullopt, true};
  if (consumer && consumer->is_closed()) co_return Received<T>{std::nullopt, false, true};
  State* s = ChannelAccess<T>::state(rx).get();
  if (!s) co_return Received<T>{};
  auto ready = s->try_recv();
  if (ready) co_return Received<T>{std::move(*ready)};
  if (ready.error() == TryRecv::closed) co_return Received<T>{};

  WaitEnds<U> ends(StopAccess::state(stop), consumer ? ChannelAccess<U>::state(*consumer) : nullptr);
  WaitEnds<U>* e = &ends;
  auto outcome = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                      void(boost::system::error_code, Received<T>)>(
      // Only trivially copyable captures (see StopToken::wait_on).
      [s, e](auto handler) {
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        auto channel = s->shared_from_this();
        auto id = s->next_id();
        on_cancel(slot, channel, id, [](State& st, std::uint64_t waiter) { st.cancel_recv(waiter); });
        auto take_back = [](State& st, std::uint64_t waiter, boost::system::error_code code) {
          if (auto done = st.withdraw_recv(waiter)) done(code, std::nullopt);
        };
        auto late = e->arm(channel, id, take_back);
        s->recv_or_wait(id, [done = post_later(std::move(handler))](boost::system::error_code ec,
                                                                    std::optional<T> item) mutable {
          if (!ec) {
            done(ec, Received<T>{std::move(item)});
          } else if (ec == stop_came()) {
            done(boost::system::error_code{}, Received<T>{std::nullopt, true});
          } else if (ec == consumer_left()) {
            done(boost::system::error_code{}, Received<T>{std::nullopt, false, true});
          } else {
            done(ec, Received<T>{});
          }
        });
        if (auto code = late.came()) take_back(*channel, id, *code);
      },
      boost::asio::use_awaitable);
  co_return outcome;
}

}  // namespace detail

// Waits for the next item of `rx` unless the stop comes first. Neither way
// throws; a cancellation through the awaiting coroutine's slot does.
template <class T>
boost::asio::awaitable<Received<T>> recv_or_stop(Receiver<T>& rx, StopToken stop) {
  return detail::recv_racing<T, std::monostate>(rx, std::move(stop), nullptr);
}

// The same for a task that receives in order to pass what it makes on to
// `consumer` (of another channel than `rx`): the wait also ends, with
// `consumer_gone`, once the consumer's channel refuses sends.
template <class T, class U>
boost::asio::awaitable<Received<T>> recv_or_stop(Receiver<T>& rx, StopToken stop, const Sender<U>& consumer) {
  return detail::recv_racing<T, U>(rx, std::move(stop), &consumer);
}

// Sends, waiting for room unless the stop comes first (then the item is not
// delivered). Neither way throws; a cancellation through the awaiting
// coroutine's slot does.
template <class T>
boost::asio::awaitable<Delivery> send_or_stop(const Sender<T>& tx, T item, StopToken stop) {
  using State = detail::ChannelState<T>;
  if (stop.stop_requested()) co_return Delivery::stopped;
  State* s = detail::ChannelAccess<T>::state(tx).get();
  if (!s) co_return Delivery::refused;
  const auto offered = s->try_send(item);
  if (offered != TrySend::full) co_return offered == TrySend::ok ? Delivery::sent : Delivery::refused;

  detail::WaitEnds<std::monostate> ends(detail::StopAccess::state(stop), nullptr);
  detail::WaitEnds<std::monostate>* e = &ends;
  T* pending = &item;
  auto outcome = co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                      void(boost::system::error_code, Delivery)>(
      // Only trivially copyable captures (see StopToken::wait_on).
      [s, e, pending](auto handler) {
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        auto channel = s->shared_from_this();
        auto id = s->next_id();
        detail::on_cancel(slot, channel, id, [](State& st, std::uint64_t waiter) { st.cancel_send(waiter); });
        auto take_back = [](State& st, std::uint64_t waiter, boost::system::error_code code) {
          if (auto done = st.withdraw_send(waiter)) done(code, false);
        };
        auto late = e->arm(channel, id, take_back);
        s->send_or_wait(id, *pending, [done = detail::post_later(std::move(handler))](boost::system::error_code ec,
                                                                                      bool delivered) mutable {
          if (!ec) {
            done(ec, delivered ? Delivery::sent : Delivery::refused);
          } else if (ec == detail::stop_came()) {
            done(boost::system::error_code{}, Delivery::stopped);
          } else {
            done(ec, Delivery::refused);
          }
        });
        if (auto code = late.came()) take_back(*channel, id, *code);
      },
      boost::asio::use_awaitable);
  co_return outcome;
}

}  // namespace ventalora::runtime
