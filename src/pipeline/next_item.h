#pragma once
// The receive step of every channel-draining task: takes what is buffered,
// and only when the channel is empty tells the probe the task is idle while
// it waits.
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "pipeline/task_probe.h"
#include "runtime/channel.h"

namespace ventalora::pipeline {

// The next item, or none once the channel is closed and drained.
template <class T>
boost::asio::awaitable<std::optional<T>> next_item(runtime::Receiver<T>& rx, TaskProbe* probe) {
  auto ready = rx.try_recv();
  if (ready) co_return std::move(*ready);
  if (ready.error() == runtime::TryRecv::closed) co_return std::nullopt;
  if (probe) probe->idle();
  std::optional<T> item = co_await rx.recv();
  if (probe) probe->busy();
  co_return item;
}

}  // namespace ventalora::pipeline
