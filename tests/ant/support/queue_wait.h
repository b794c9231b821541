#pragma once
// Waiting on a channel's receiver from a test's own thread, with a deadline.
#include <chrono>
#include <expected>
#include <thread>

#include "runtime/channel.h"

namespace ventalora::ant::testing {

// The next item, or the reason there is none once `timeout` has passed
// (`empty`) or the channel has ended (`closed`).
template <class T>
std::expected<T, runtime::TryRecv> recv_within(runtime::Receiver<T>& rx, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto item = rx.try_recv();
    if (item || item.error() == runtime::TryRecv::closed || std::chrono::steady_clock::now() >= deadline) {
      return item;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ventalora::ant::testing
