#pragma once
// A fake USB bus, a recording pause seam and, after each test, a wait until
// every I/O thread the test started has ended.
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/manager.h"
#include "ant/support/fake_usb.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::ant::testing {

using namespace std::chrono_literals;
using ventalora::testing::LogCapture;
using ventalora::testing::LogLine;

// Generous: only reached when something is broken.
inline constexpr std::chrono::milliseconds kPatience = 10s;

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
    auto created =
        AntManager::create(usb, [this](std::chrono::milliseconds pause) { sleeps_.push_back(pause); });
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

  FakeUsb usb_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::unique_ptr<AntManager> manager_;
  std::size_t threads_started_ = 0;
};

}  // namespace ventalora::ant::testing
