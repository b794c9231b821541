#pragma once
// Answers one call exactly once. Copies share the call; the first answer wins
// and later ones are ignored. A call that is dropped unanswered (its task
// abandoned when the runtime stops) is answered with
// "Command {name} was cancelled" when the last copy goes away.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatch/responder.h"

namespace ventalora::app {

class CallAnswer {
 public:
  CallAnswer(std::string_view command, Responder respond);

  // Each returns false when the call was answered before.
  bool ok(std::string json) const;
  bool fail(std::string text) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace ventalora::app
