#pragma once
// An unbounded first-in first-out queue between threads, split into a sending
// and a receiving end.
//
// - `send` never waits. While the receiver exists the item is queued; once the
//   receiver is gone the item is dropped and `send` returns false.
// - Senders can be copied; the queue disconnects when the last one is gone. The
//   receiver still gets everything queued before it sees `disconnected`.
// - Dropping the receiver discards what is still queued.
// - A moved-from end is inert: its sends fail, its receives report `disconnected`.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace ventalora::ant {

enum class RecvError {
  empty,         // try_recv: nothing queued, senders still exist
  timeout,       // recv: nothing arrived within the time-out
  disconnected,  // nothing queued and every sender is gone
};

namespace detail {
template <class T>
struct QueueState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class UnboundedSender {
 public:
  UnboundedSender() = default;
  explicit UnboundedSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  UnboundedSender(const UnboundedSender& other) : UnboundedSender(other.state_) {}
  UnboundedSender(UnboundedSender&& other) noexcept : state_(std::move(other.state_)) {}
  UnboundedSender& operator=(UnboundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~UnboundedSender() { release(); }

  // Queues the item; false when the receiver is gone (the item is dropped).
  bool send(T item) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(item));
    }
    state_->ready.notify_one();
    return true;
  }

  // True while a receiver exists.
  bool is_connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  void release() noexcept {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
class UnboundedReceiver {
 public:
  UnboundedReceiver() = default;
  explicit UnboundedReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}
  UnboundedReceiver(const UnboundedReceiver&) = delete;
  UnboundedReceiver& operator=(const UnboundedReceiver&) = delete;
  UnboundedReceiver(UnboundedReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~UnboundedReceiver() { release(); }

  // The next item without waiting: `empty` or `disconnected` when there is none.
  std::expected<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::disconnected);
    std::lock_guard lock(state_->mutex);
    return take(RecvError::empty);
  }

  // The next item, waiting up to `timeout` for one: `timeout` or `disconnected`
  // when there is none.
  std::expected<T, RecvError> recv(std::chrono::milliseconds timeout) {
    if (!state_) return std::unexpected(RecvError::disconnected);
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, timeout,
                           [&] { return !state_->items.empty() || state_->senders == 0; });
    return take(RecvError::timeout);
  }

 private:
  // Called with the lock held.
  std::expected<T, RecvError> take(RecvError when_empty) {
    if (state_->items.empty()) {
      return std::unexpected(state_->senders == 0 ? RecvError::disconnected : when_empty);
    }
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  void release() noexcept {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
    }
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_queue() {
  auto state = std::make_shared<detail::QueueState<T>>();
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

}  // namespace ventalora::ant
