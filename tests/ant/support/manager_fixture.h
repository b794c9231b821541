#pragma once
// A fake USB bus, a recording pause seam with a clock that moves only with
// the pauses, a dummy network key and, after each test, a wait until every I/O
// thread the test started has ended.
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ant/manager/manager.h"
#include "ant/support/fake_usb.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "support/log_capture.h"

namespace ventalora::ant::testing {

using namespace std::chrono_literals;
using ventalora::testing::LogCapture;
using ventalora::testing::LogLine;

// Generous: only reached when something is broken.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// A made-up key for the tests; a real build sets its own.
inline constexpr NetworkKey kDummyNetworkKey{0x5D, 0x1E, 0xA7, 0x3C, 0x91, 0x0B, 0xF4, 0x62};

class AntManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { logs().clear(); }

  void TearDown() override {
    manager_.reset();
    for (auto& device : usb_.devices) device->release_reads();
    EXPECT_TRUE(logs().wait_for("ANT+ IO thread stopped", kPatience, threads_started_))
        << "an I/O thread did not end";
  }

  static LogCapture& logs() { return LogCapture::lasting(log::kAntManager); }

  // Every manager a test creates goes through here, so the test waits for its
  // thread at the end. Pauses are recorded, not slept.
  std::expected<std::unique_ptr<AntManager>, std::string> create(FakeUsb& usb) {
    AntManagerOptions options;
    options.sleep = [this](std::chrono::milliseconds pause) {
      {
        std::lock_guard lock(clock_mutex_);
        sleeps_.push_back(pause);
        elapsed_ += pause;
      }
      // A little real time, so that the I/O thread delivers what the stick
      // answered before the caller polls again.
      if (real_pause_divisor_ > 0) std::this_thread::sleep_for(pause / real_pause_divisor_);
    };
    options.now = [this] {
      std::lock_guard lock(clock_mutex_);
      return std::chrono::steady_clock::time_point(elapsed_);
    };
    options.network_key = network_key_;
    options.stop_wait = stop_wait_;
    auto created = AntManager::create(usb, std::move(options));
    if (created) ++threads_started_;
    return created;
  }
  std::expected<std::unique_ptr<AntManager>, std::string> create() { return create(usb_); }

  // Creates the manager into manager_; false (with a test failure) when it fails.
  bool start() {
    auto created = create();
    EXPECT_TRUE(created.has_value()) << created.error();
    if (!created) return false;
    manager_ = std::move(*created);
    return true;
  }

  // The pauses since the start; read them only while no manager operation runs.
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(clock_mutex_);
    return sleeps_;
  }

  // For the streams' decoder tasks; outlives the manager.
  runtime::Runtime runtime_{2, 1};
  FakeUsb usb_;
  std::optional<NetworkKey> network_key_ = kDummyNetworkKey;
  std::chrono::milliseconds stop_wait_{1500};
  int real_pause_divisor_ = 0;  // 0: pauses take no real time
  mutable std::mutex clock_mutex_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::unique_ptr<AntManager> manager_;
  std::size_t threads_started_ = 0;
};

}  // namespace ventalora::ant::testing
