// Items handed from one task to another through a bounded channel on a pool
// of two threads, ours against Boost.Asio's own channel doing the same work
// (asio::experimental::concurrent_channel, awaited with use_awaitable, on a
// plain asio::thread_pool of two threads), at capacities 1 and 100:
//   channel_capacity_1, channel_capacity_100  time per 100,000 items, ours / Asio's.
// The receiver counts the items (Asio's close() drops what is buffered, so
// the count, not a close, ends its side). Ends with "ratio NAME MEDIAN" lines.
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/error_code.hpp>

#include <benchmark/benchmark.h>

#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/pairs.h"

namespace {

constexpr long kItems = 100'000;

namespace asio = boost::asio;
using asio::awaitable;
using namespace ventalora::runtime;

Runtime& runtime() {
  static Runtime rt(2, 1);
  return rt;
}

void BM_ChannelTasks(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto [tx, rx] = channel<long>(capacity);
    runtime().spawn([tx = std::move(tx)]() -> awaitable<void> {
      for (long i = 0; i < kItems; ++i) co_await tx.send(i);
    });
    long sum = block_on(runtime().executor(), [](Receiver<long> r) -> awaitable<long> {
      long total = 0;
      while (auto v = co_await r.recv()) total += *v;
      co_return total;
    }(std::move(rx)));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

using AsioChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, long)>;

asio::thread_pool& asio_pool() {
  static asio::thread_pool pool(2);
  return pool;
}

void BM_AsioChannelTasks(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    AsioChannel ch(asio_pool().get_executor(), capacity);
    auto sent = asio::co_spawn(
        asio_pool(),
        [&ch]() -> awaitable<void> {
          for (long i = 0; i < kItems; ++i) co_await ch.async_send(boost::system::error_code{}, i, asio::use_awaitable);
        },
        asio::use_future);
    long sum = asio::co_spawn(
                   asio_pool(),
                   [&ch]() -> awaitable<long> {
                     long total = 0;
                     for (long i = 0; i < kItems; ++i) total += co_await ch.async_receive(asio::use_awaitable);
                     co_return total;
                   },
                   asio::use_future)
                   .get();
    sent.get();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_ChannelTasks)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsioChannelTasks)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return ventalora::bench_support::run_pairs(
      argc, argv,
      {{"channel_capacity_1", "BM_ChannelTasks/1/real_time", "BM_AsioChannelTasks/1/real_time"},
       {"channel_capacity_100", "BM_ChannelTasks/100/real_time", "BM_AsioChannelTasks/100/real_time"}},
      10);
}
