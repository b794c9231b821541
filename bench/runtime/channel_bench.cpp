// Items per second through a bounded channel between two tasks on the
// runtime, next to the bare hand-off between two threads with std::mutex,
// std::condition_variable and std::deque at the same capacity. Prints the
// ratio of time per item, ours / bare, for each capacity.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/times_reporter.h"

namespace {

constexpr long kItems = 100'000;

using boost::asio::awaitable;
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

// The bare library: a bounded queue handed between two plain threads.
class BareQueue {
 public:
  explicit BareQueue(std::size_t capacity) : capacity_(capacity) {}
  void push(long v) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return items_.size() < capacity_; });
    items_.push_back(v);
    not_empty_.notify_one();
  }
  void finish() {
    std::lock_guard lock(mutex_);
    done_ = true;
    not_empty_.notify_one();
  }
  bool pop(long& v) {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return !items_.empty() || done_; });
    if (items_.empty()) return false;
    v = items_.front();
    items_.pop_front();
    not_full_.notify_one();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_full_, not_empty_;
  std::deque<long> items_;
  std::size_t capacity_;
  bool done_ = false;
};

void BM_MutexDequeThreads(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    BareQueue queue(capacity);
    std::thread producer([&] {
      for (long i = 0; i < kItems; ++i) queue.push(i);
      queue.finish();
    });
    long total = 0, v = 0;
    while (queue.pop(v)) total += v;
    producer.join();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_ChannelTasks)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeThreads)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ventalora::bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* capacity : {"1", "100"}) {
    auto ours = std::string("BM_ChannelTasks/") + capacity + "/real_time";
    auto bare = std::string("BM_MutexDequeThreads/") + capacity + "/real_time";
    if (auto c = reporter.compare(ours, bare)) {
      std::printf("capacity %s: ratio channel between tasks / mutex+deque between threads = %.2f\n", capacity,
                  c->ratio());
    }
  }
  benchmark::Shutdown();
  return 0;
}
