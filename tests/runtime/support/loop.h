#pragma once
// A single-threaded event loop that a test turns by hand: start() runs a task
// until it finishes or waits, turn() runs whatever has become ready since.
// Lets a test know a task is waiting without sleeping for real time.
#include <chrono>
#include <future>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace ventalora::runtime::testing {

class Loop {
 public:
  template <class T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    auto done = boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future);
    turn();
    return done;
  }

  template <class F>
  auto start(F factory) {
    auto done = boost::asio::co_spawn(io_, std::move(factory), boost::asio::use_future);
    turn();
    return done;
  }

  void turn() {
    io_.restart();
    io_.poll();
  }

  // Turns until `f` is finished, at most `turns` times: for tasks that wait
  // on an already expired timer.
  template <class T>
  bool settle(const std::future<T>& f, int turns = 1000) {
    for (int i = 0; i < turns && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
      turn();
    }
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  boost::asio::io_context& io() { return io_; }

 private:
  boost::asio::io_context io_;
};

template <class T>
bool finished(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace ventalora::runtime::testing
