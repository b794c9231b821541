#pragma once
// The shared state behind one channel: the buffer, the counts of the two
// ends and the queues of waiting senders and receivers, under one mutex.
//
// Invariants: receivers wait only while the buffer is empty; senders wait
// only while it is full, each holding its own item, and a slot freed by the
// receiver goes to the oldest waiting sender. Completion callbacks run under
// the mutex, so they must only post or signal (never call back in); items
// and callbacks of a closing channel are run or destroyed after unlocking.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

namespace ventalora::runtime {

enum class TrySend { ok, full, closed };
enum class TryRecv { empty, closed };

namespace detail {

template <class T>
class ChannelState : public std::enable_shared_from_this<ChannelState<T>> {
 public:
  using RecvDone = std::move_only_function<void(boost::system::error_code, std::optional<T>)>;
  using SendDone = std::move_only_function<void(boost::system::error_code, bool)>;
  using ClosedDone = std::move_only_function<void(boost::system::error_code)>;

  // A capacity of 0 is taken as 1: every channel can hold one item.
  explicit ChannelState(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

  std::size_t capacity() const { return capacity_; }

  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    return next_id_++;
  }

  // ---- the sending side

  // Only a live Sender is copied, so the count never rises again from 0.
  void add_sender() { senders_.fetch_add(1, std::memory_order_relaxed); }

  void remove_sender() {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::unique_lock lock(mutex_);
    close_locked(lock);
  }

  // On `ok` the item has been moved from; otherwise it is left in place.
  TrySend try_send(T& item) {
    std::lock_guard lock(mutex_);
    return offer_locked(item);
  }

  // Delivers or buffers `item` at once, or queues it under `id` until there
  // is room. `done` gets true when the item is in the channel, false when it
  // was refused (closed or no receiver).
  void send_or_wait(std::uint64_t id, T& item, SendDone done) {
    std::lock_guard lock(mutex_);
    auto result = offer_locked(item);
    if (result == TrySend::full) {
      send_waiters_.push_back({id, std::move(item), std::move(done)});
    } else {
      done({}, result == TrySend::ok);
    }
  }

  void cancel_send(std::uint64_t id) {
    if (auto done = withdraw_send(id)) done(boost::asio::error::operation_aborted, false);
  }

  // Takes the send queued under `id` back, its item dropped, and gives its
  // `done` uncalled; empty when that send is no longer queued (completed).
  SendDone withdraw_send(std::uint64_t id) {
    std::optional<SendWaiter> withdrawn;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(send_waiters_.begin(), send_waiters_.end(),
                             [id](const SendWaiter& w) { return w.id == id; });
      if (it == send_waiters_.end()) return {};
      withdrawn.emplace(std::move(*it));
      send_waiters_.erase(it);
    }
    return std::move(withdrawn->done);
  }

  // Runs `done` at once when sends are refused already, else queues it
  // under `id` until they are (closed, last sender gone or receiver gone).
  void wait_closed(std::uint64_t id, ClosedDone done) {
    std::lock_guard lock(mutex_);
    if (closed_) {
      done({});
    } else {
      close_waiters_.push_back({id, std::move(done)});
    }
  }

  void cancel_wait_closed(std::uint64_t id) {
    if (auto done = withdraw_closed(id)) done(boost::asio::error::operation_aborted);
  }

  // Like wait_closed(), except that when sends are refused already it keeps
  // nothing, runs nothing and gives false.
  bool on_closed(std::uint64_t id, ClosedDone done) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    close_waiters_.push_back({id, std::move(done)});
    return true;
  }

  // Takes back what wait_closed() or on_closed() queued under `id`, uncalled;
  // empty when it has run already.
  ClosedDone withdraw_closed(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(close_waiters_.begin(), close_waiters_.end(),
                           [id](const CloseWaiter& w) { return w.id == id; });
    if (it == close_waiters_.end()) return {};
    ClosedDone withdrawn = std::move(it->done);
    close_waiters_.erase(it);
    return withdrawn;
  }

  // ---- the receiving side

  std::expected<T, TryRecv> try_recv() {
    std::lock_guard lock(mutex_);
    if (!buffer_.empty()) return take_locked();
    return std::unexpected(closed_ ? TryRecv::closed : TryRecv::empty);
  }

  // Hands over the next item at once, nullopt at once when the channel is
  // closed and drained, or queues `done` under `id` until either happens.
  void recv_or_wait(std::uint64_t id, RecvDone done) {
    std::lock_guard lock(mutex_);
    if (!buffer_.empty()) {
      done({}, take_locked());
    } else if (closed_) {
      done({}, std::nullopt);
    } else {
      recv_waiters_.push_back({id, std::move(done)});
    }
  }

  void cancel_recv(std::uint64_t id) {
    if (auto done = withdraw_recv(id)) done(boost::asio::error::operation_aborted, std::nullopt);
  }

  // Takes the receive queued under `id` back and gives its `done` uncalled;
  // empty when that receive is no longer queued (completed).
  RecvDone withdraw_recv(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(recv_waiters_.begin(), recv_waiters_.end(),
                           [id](const RecvWaiter& w) { return w.id == id; });
    if (it == recv_waiters_.end()) return {};
    RecvDone withdrawn = std::move(it->done);
    recv_waiters_.erase(it);
    return withdrawn;
  }

  // ---- either side

  // Refuses further sends and fails waiting senders; what is buffered stays
  // for the receiver, which then sees the end.
  void close() {
    std::unique_lock lock(mutex_);
    close_locked(lock);
  }

  // The receiver is gone: buffered items are dropped and every sender,
  // waiting or later, is refused.
  void drop_receiver() {
    std::unique_lock lock(mutex_);
    std::deque<T> dropped;
    dropped.swap(buffer_);
    close_locked(lock);
  }

  // True once sends are refused: closed, last sender gone or receiver gone.
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
  }

 private:
  struct SendWaiter {
    std::uint64_t id;
    T item;
    SendDone done;
  };
  struct RecvWaiter {
    std::uint64_t id;
    RecvDone done;
  };
  struct CloseWaiter {
    std::uint64_t id;
    ClosedDone done;
  };

  TrySend offer_locked(T& item) {
    if (closed_) return TrySend::closed;
    if (!recv_waiters_.empty()) {
      auto waiter = std::move(recv_waiters_.front());
      recv_waiters_.pop_front();
      waiter.done({}, std::optional<T>(std::move(item)));
      return TrySend::ok;
    }
    if (buffer_.size() >= capacity_) return TrySend::full;
    buffer_.push_back(std::move(item));
    return TrySend::ok;
  }

  T take_locked() {
    T item = std::move(buffer_.front());
    buffer_.pop_front();
    if (!send_waiters_.empty()) {
      auto waiter = std::move(send_waiters_.front());
      send_waiters_.pop_front();
      buffer_.push_back(std::move(waiter.item));
      waiter.done({}, true);
    }
    return item;
  }

  // Unlocks `lock` before completing the waiters it fails.
  void close_locked(std::unique_lock<std::mutex>& lock) {
    closed_ = true;
    std::deque<SendWaiter> refused;
    refused.swap(send_waiters_);
    // Receivers wait only on an empty buffer: they see the end now.
    std::deque<RecvWaiter> ended;
    ended.swap(recv_waiters_);
    std::deque<CloseWaiter> told;
    told.swap(close_waiters_);
    lock.unlock();
    for (auto& w : refused) w.done({}, false);
    for (auto& w : ended) w.done({}, std::nullopt);
    for (auto& w : told) w.done({});
  }

  mutable std::mutex mutex_;
  const std::size_t capacity_;
  std::deque<T> buffer_;
  std::deque<SendWaiter> send_waiters_;
  std::deque<RecvWaiter> recv_waiters_;
  std::deque<CloseWaiter> close_waiters_;
  std::atomic<std::size_t> senders_{1};
  bool closed_ = false;
  std::uint64_t next_id_ = 1;
};

}  // namespace detail
}  // namespace ventalora::runtime
