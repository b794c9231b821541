#pragma once
// Restarting the program after an update: the request closes the window, so
// the program leaves through its normal exit path; once that has run, the
// program file (by then the new one) is started on its own, and waits for
// this process to end before it starts anything (previous_program.h).
#include <filesystem>
#include <functional>

namespace ventalora::platform {

class Restart {
 public:
  // `close_window` ends the event loop the way closing the window does.
  Restart(std::filesystem::path program, std::function<void()> close_window)
      : program_(std::move(program)), close_window_(std::move(close_window)) {}

  void request();
  bool requested() const { return requested_; }

  // After the exit steps: starts the program file detached when a restart
  // was asked for. Returns false when it could not be started.
  bool start_if_requested() const;

 private:
  std::filesystem::path program_;
  std::function<void()> close_window_;
  bool requested_ = false;
};

}  // namespace ventalora::platform
