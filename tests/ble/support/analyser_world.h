#pragma once
// A scripted world for the analyser driver tests: the runtime, a manual
// clock, one adapter with one analyser, and a way to run a driver operation
// to its end while recording where it waited. Calls are shown as short texts
// ("write_without_response COMMAND 01"), the characteristics by role.
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ble/driver/analyser_io.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/fake_ble.h"

namespace ventalora::testing {

// A characteristic role by UUID, for the call texts.
using RoleNames = std::map<ble::Uuid, std::string>;

inline std::string show(const BleCall& c, const RoleNames& roles) {
  std::string out = c.op;
  if (c.characteristic) {
    auto it = roles.find(*c.characteristic);
    out += " " + (it == roles.end() ? c.characteristic->text() : it->second);
  }
  if (!c.bytes.empty()) out += " " + ble::hex_text(c.bytes);
  return out;
}

class AnalyserWorld {
 public:
  explicit AnalyserWorld(RoleNames roles) : roles_(std::move(roles)) {}

  // Runs `task` on the runtime, advancing the clock in 100 ms steps while
  // something sleeps. Each wait is noted in calls() as "wait {ms}ms" where it
  // happened among the device's calls.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto done = spawn_future(std::move(task));
    std::size_t waited_at = SIZE_MAX;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the operation did not finish";
        break;
      }
      if (clock->sleepers() == 0) continue;
      const std::size_t at = central->log()->calls().size();
      if (at != waited_at || waits_.empty()) waits_.push_back({at, 0});
      waited_at = at;
      waits_.back().ms += 100;
      clock->advance(std::chrono::milliseconds(100));
    }
    return *done.get();
  }

  // The task's outcome as a future (results without a default value too).
  template <class T>
  std::future<std::optional<T>> spawn_future(boost::asio::awaitable<T> task) {
    return runtime::spawn_future(rt.executor(), wrap(std::move(task)));
  }

  // Every call since the last clear(), with the waits in their places.
  std::vector<std::string> calls() const {
    const auto all = central->log()->calls();
    std::vector<std::string> out;
    std::size_t next_wait = 0;
    for (std::size_t i = 0; i <= all.size(); ++i) {
      while (next_wait < waits_.size() && waits_[next_wait].at == i) {
        out.push_back(fmt::format("wait {}ms", waits_[next_wait++].ms));
      }
      if (i < all.size()) out.push_back(show(all[i], roles_));
    }
    return out;
  }

  void clear() {
    central->log()->clear();
    waits_.clear();
  }

  runtime::Runtime rt{2};
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>();
  std::shared_ptr<FakeAdapter> adapter = central->add_adapter("hci0");

 private:
  template <class T>
  static boost::asio::awaitable<std::optional<T>> wrap(boost::asio::awaitable<T> task) {
    co_return co_await std::move(task);
  }

  struct Wait {
    std::size_t at;
    int ms;
  };
  RoleNames roles_;
  std::vector<Wait> waits_;
};

// Waits (in real time, as a guard) until `rx` yields an item or closes.
template <class T>
std::optional<T> next_of(runtime::Runtime& rt, runtime::Receiver<T>& rx) {
  auto got = runtime::spawn_future(rt.executor(), rx.recv());
  if (got.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "nothing arrived";
    return std::nullopt;
  }
  return got.get();
}

// True once `predicate` holds, checked every millisecond for up to 10 s.
template <class P>
bool eventually(P predicate) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ventalora::testing
