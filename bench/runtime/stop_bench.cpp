// Waits that race a stop, against the plain waits on the same channel: one
// task sends 20,000 items through a channel of capacity 1 to another task on
// the runtime (two threads), so most waits of either side find the channel
// empty or full and wait for the other.
//   recv_or_stop  the receiver takes each item with recv_or_stop (a stop that
//                 never comes) / with a plain recv().
//   send_or_stop  the sender gives each item with send_or_stop / with a plain
//                 send().
// Ends with "ratio NAME MEDIAN" lines.
#include <benchmark/benchmark.h>

#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"
#include "support/pairs.h"

namespace {

constexpr long kItems = 20'000;

using boost::asio::awaitable;
using namespace ventalora::runtime;

Runtime& runtime() {
  static Runtime rt(2, 1);
  return rt;
}

awaitable<void> send_plain(Sender<long> tx) {
  for (long i = 0; i < kItems; ++i) co_await tx.send(i);
}

awaitable<void> send_racing(Sender<long> tx, StopToken stop) {
  for (long i = 0; i < kItems; ++i) co_await send_or_stop(tx, i, stop);
}

awaitable<long> recv_plain(Receiver<long> rx) {
  long total = 0;
  while (auto v = co_await rx.recv()) total += *v;
  co_return total;
}

awaitable<long> recv_racing(Receiver<long> rx, StopToken stop) {
  long total = 0;
  for (;;) {
    auto next = co_await recv_or_stop(rx, stop);
    if (!next.item) break;
    total += *next.item;
  }
  co_return total;
}

// One run: kItems from one task to the other, racing the stop on the side
// `racing_send` / `racing_recv` says.
void pass_items(benchmark::State& state, bool racing_send, bool racing_recv) {
  auto source = StopSource::armed();
  for (auto _ : state) {
    auto [tx, rx] = channel<long>(1);
    if (racing_send) {
      runtime().spawn(send_racing(std::move(tx), source.token()));
    } else {
      runtime().spawn(send_plain(std::move(tx)));
    }
    const long sum = racing_recv ? block_on(runtime().executor(), recv_racing(std::move(rx), source.token()))
                                 : block_on(runtime().executor(), recv_plain(std::move(rx)));
    if (sum != kItems * (kItems - 1) / 2) state.SkipWithError("items lost");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_RecvOrStop(benchmark::State& state) { pass_items(state, false, true); }
void BM_SendOrStop(benchmark::State& state) { pass_items(state, true, false); }
void BM_PlainRecvSend(benchmark::State& state) { pass_items(state, false, false); }

BENCHMARK(BM_RecvOrStop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendOrStop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRecvSend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return ventalora::bench_support::run_pairs(argc, argv,
                                             {{"recv_or_stop", "BM_RecvOrStop", "BM_PlainRecvSend"},
                                              {"send_or_stop", "BM_SendOrStop", "BM_PlainRecvSend"}},
                                             10);
}
