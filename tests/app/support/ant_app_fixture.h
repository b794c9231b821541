#pragma once
// The ANT+ commands over a real manager on the scripted stick: the manager
// put straight into the ANT+ slot (as setup does when a stick is there), an
// opener over the same fake bus for looking for a stick again, a recording
// event sink and a helper that calls commands through the dispatcher.
// Pauses take no real time.
#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ant/support/fake_usb.h"
#include "ant/support/stick_frames.h"
#include "app/invoke_handler.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "runtime/runtime.h"
#include "support/recorded_events.h"

namespace ventalora::test {

class AntAppTest : public ::testing::Test {
 protected:
  AntAppTest() {
    ctx_.state = make_test_state();
    ctx_.runtime = &runtime_;
    ctx_.events = events_;
    stick_ = usb_.add();
    auto created = open();
    EXPECT_TRUE(created.has_value());
    if (created) *ctx_.state->ant_manager->lock_blocking() = std::move(*created);
  }
  ~AntAppTest() override { drop_manager(); }

  // The real manager on the first stick the fake bus lists.
  std::expected<std::unique_ptr<ant::AntManager>, std::string> open() {
    ant::AntManagerOptions options;
    options.network_key = ant::NetworkKey{1, 2, 3, 4, 5, 6, 7, 8};
    options.sleep = [this](std::chrono::milliseconds pause) { elapsed_ += pause.count(); };
    options.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(elapsed_.load())); };
    return ant::AntManager::create(usb_, options);
  }

  void drop_manager() { ctx_.state->ant_manager->lock_blocking()->reset(); }

  Answer call(const std::string& name, const std::string& args = "{}") {
    CallRecorder rec;
    EXPECT_TRUE(app::invoke_handler(ctx_, name, args, rec.responder()));
    auto answers = rec.wait_for(1);
    return answers.empty() ? Answer{false, "no answer"} : answers[0];
  }

  runtime::Runtime runtime_{2, 1};
  std::shared_ptr<RecordedEvents> events_ = std::make_shared<RecordedEvents>();
  app::AppContext ctx_;
  ant::testing::FakeUsb usb_;
  std::shared_ptr<ant::testing::FakeDevice> stick_;
  std::atomic<std::int64_t> elapsed_{0};  // milliseconds of pauses
};

}  // namespace ventalora::test
