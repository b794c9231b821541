#pragma once
// Runs the setup steps (app::setup_app: the command table check, the
// database and its migrations, the ANT+ stick) on a thread of their own, so
// the window and the engine start meanwhile, and hands the outcome to the
// main thread.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QObject>

#include "app/lifecycle.h"

namespace ventalora::platform {

class SetupThread {
 public:
  using Outcome = std::expected<std::shared_ptr<app::AppState>, std::string>;

  // Starts setup at once. `done` runs exactly once on the thread that made
  // this object: from its event loop as soon as setup has run, or from
  // finish() should the loop have ended first.
  SetupThread(app::SetupDeps deps, std::function<void(Outcome)> done);
  ~SetupThread();
  SetupThread(const SetupThread&) = delete;
  SetupThread& operator=(const SetupThread&) = delete;

  // Waits for setup and runs `done` unless it has run already.
  void finish();

 private:
  void deliver();

  std::function<void(Outcome)> done_;
  QObject receiver_;  // on the starting thread; events to it die with it
  std::mutex mutex_;
  std::optional<Outcome> outcome_;
  bool delivered_ = false;
  std::thread thread_;
};

}  // namespace ventalora::platform
