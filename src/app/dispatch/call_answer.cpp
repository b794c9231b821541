/*
 * Gives one call one answer, whichever holder speaks first. Copies of CallAnswer point at one
 * Shared, whose atomic flag is set by the first ok or fail; when the last copy goes, its
 * destructor answers if nobody has.
 */
#include "app/dispatch/call_answer.h"

#include <exception>

#include "log/log.h"

namespace ventalora::app {

struct CallAnswer::Shared {
  std::string command;
  Responder respond;
  std::atomic<bool> answered{false};

  bool answer(bool ok, std::string text) {
    // exchange sets the flag and returns its old value in one step, so of two threads answering
    // together just one goes on.
    if (answered.exchange(true)) return false;
    // An exception from the responder is logged and not passed on, and the call still counts as
    // answered. The destructor comes through here too, and an exception leaving it would end the
    // program.
    try {
      if (respond) respond(ok, std::move(text));
    } catch (const std::exception& e) {
      log::get(log::kApp)->error("answering command {} failed: {}", command, e.what());
    } catch (...) {
      log::get(log::kApp)->error("answering command {} failed", command);
    }
    return true;
  }

  ~Shared() {
    if (!answered.load()) answer(false, "Command " + command + " was cancelled");
  }
};

CallAnswer::CallAnswer(std::string_view command, Responder respond)
    : shared_(std::make_shared<Shared>(std::string(command), std::move(respond))) {}

bool CallAnswer::ok(std::string json) const { return shared_->answer(true, std::move(json)); }

bool CallAnswer::fail(std::string text) const { return shared_->answer(false, std::move(text)); }

}  // namespace ventalora::app
