#pragma once
// Channels between tasks (and plain threads).
//
//   auto [tx, rx] = channel<BreathFrame>(100);   // bounded
//   auto [tx, rx] = unbounded_channel<Update>();
//
// Sender is copyable; the channel counts its senders. Receiver is move-only.
// - send() waits while the channel is full and gives false, the item not
//   delivered, once the receiver is gone or the channel is closed (a sender
//   waiting at that moment is woken with false). On an unbounded channel it
//   never waits.
// - try_send() never waits: on a full channel the item is dropped (`full`).
// - recv() gives the next item. When the last sender is gone or close() was
//   called, the receiver first drains what is buffered, then gets nullopt.
// - Dropping the receiver drops what is buffered and refuses every sender.
// The *_blocking() forms are for plain threads, never for runtime workers.
// Waits of send() and recv() can be cancelled through the awaiting
// coroutine's cancellation slot (throwing operation_aborted); an item whose
// send was cancelled is not delivered.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/channel_state.h"
#include "runtime/completion.h"

namespace ventalora::runtime {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {
// The shared state behind either end, for waits built on the channel's
// queues elsewhere in the runtime (stop.h).
template <class T>
struct ChannelAccess {
  static const std::shared_ptr<ChannelState<T>>& state(const Sender<T>& tx) { return tx.state_; }
  static const std::shared_ptr<ChannelState<T>>& state(const Receiver<T>& rx) { return rx.state_; }
};
}  // namespace detail

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel();

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) state_->add_sender();
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) *this = Sender(other);
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // The send holds its own copy of the Sender, so this one may go away
  // while the send is in flight without closing the channel under it.
  boost::asio::awaitable<bool> send(T item) const { return send_on(*this, std::move(item)); }

  TrySend try_send(T item) const {
    if (!state_) return TrySend::closed;
    return state_->try_send(item);
  }

  bool send_blocking(T item) const {
    if (!state_) return false;
    auto result = state_->try_send(item);
    if (result != TrySend::full) return result == TrySend::ok;
    auto delivered = std::make_shared<std::promise<bool>>();
    auto outcome = delivered->get_future();
    state_->send_or_wait(state_->next_id(), item,
                         [delivered](boost::system::error_code, bool ok) { delivered->set_value(ok); });
    return outcome.get();
  }

  // Closes the channel for every sender; the receiver still drains it.
  void close() const {
    if (state_) state_->close();
  }
  // True once a send can no longer succeed.
  bool is_closed() const { return !state_ || state_->closed(); }

  // Completes once a send can no longer succeed (the receiver is gone or the
  // channel was closed), so a sender with nothing to send learns that nobody
  // listens any more. Cancellable like send().
  boost::asio::awaitable<void> wait_closed() const { return wait_closed_on(*this); }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  friend struct detail::ChannelAccess<T>;
  using State = detail::ChannelState<T>;
  explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void release() {
    if (state_) std::exchange(state_, nullptr)->remove_sender();
  }

  static boost::asio::awaitable<bool> send_on(Sender self, T item) {
    State* state = self.state_.get();
    if (!state) co_return false;
    auto result = state->try_send(item);
    if (result != TrySend::full) co_return result == TrySend::ok;
    State* s = state;
    T* pending = &item;
    co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                   void(boost::system::error_code, bool)>(
        // Only trivially copyable captures: g++ 12 destroys a lambda written
        // inside a co_await expression twice, which owning captures do not survive.
        [s, pending](auto handler) {
          auto slot = boost::asio::get_associated_cancellation_slot(handler);
          auto id = s->next_id();
          detail::on_cancel(slot, s->shared_from_this(), id,
                            [](State& st, std::uint64_t waiter) { st.cancel_send(waiter); });
          s->send_or_wait(id, *pending, detail::post_later(std::move(handler)));
        },
        boost::asio::use_awaitable);
  }

  static boost::asio::awaitable<void> wait_closed_on(Sender self) {
    State* s = self.state_.get();
    if (!s || s->closed()) co_return;
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(boost::system::error_code)>(
        // Only trivially copyable captures (see send_on).
        [s](auto handler) {
          auto slot = boost::asio::get_associated_cancellation_slot(handler);
          auto id = s->next_id();
          detail::on_cancel(slot, s->shared_from_this(), id,
                            [](State& st, std::uint64_t waiter) { st.cancel_wait_closed(waiter); });
          s->wait_closed(id, detail::post_later(std::move(handler)));
        },
        boost::asio::use_awaitable);
  }

  std::shared_ptr<State> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  boost::asio::awaitable<std::optional<T>> recv() { return recv_on(state_); }

  std::expected<T, TryRecv> try_recv() {
    if (!state_) return std::unexpected(TryRecv::closed);
    return state_->try_recv();
  }

  std::optional<T> recv_blocking() {
    if (!state_) return std::nullopt;
    auto received = std::make_shared<std::promise<std::optional<T>>>();
    auto outcome = received->get_future();
    state_->recv_or_wait(state_->next_id(),
                         [received](boost::system::error_code, std::optional<T> item) {
                           received->set_value(std::move(item));
                         });
    return outcome.get();
  }

  // Refuses further sends; what is buffered can still be received.
  void close() {
    if (state_) state_->close();
  }
  // Items buffered now.
  std::size_t size() const { return state_ ? state_->size() : 0; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  friend struct detail::ChannelAccess<T>;
  using State = detail::ChannelState<T>;
  explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void release() {
    if (state_) std::exchange(state_, nullptr)->drop_receiver();
  }

  static boost::asio::awaitable<std::optional<T>> recv_on(std::shared_ptr<State> state) {
    if (!state) co_return std::nullopt;
    auto ready = state->try_recv();
    if (ready) co_return std::move(*ready);
    if (ready.error() == TryRecv::closed) co_return std::nullopt;
    State* s = state.get();
    co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                   void(boost::system::error_code, std::optional<T>)>(
        // Only trivially copyable captures (see send_on).
        [s](auto handler) {
          auto slot = boost::asio::get_associated_cancellation_slot(handler);
          auto id = s->next_id();
          detail::on_cancel(slot, s->shared_from_this(), id,
                            [](State& st, std::uint64_t waiter) { st.cancel_recv(waiter); });
          s->recv_or_wait(id, detail::post_later(std::move(handler)));
        },
        boost::asio::use_awaitable);
  }

  std::shared_ptr<State> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  return channel<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace ventalora::runtime
