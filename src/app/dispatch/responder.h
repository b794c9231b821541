#pragma once
// How a call is answered: ok with the result as JSON text, or not ok with the
// error text. Thread-safe; called exactly once per call.
#include <functional>
#include <string>

namespace ventalora::app {

using Responder = std::function<void(bool ok, std::string text)>;

}  // namespace ventalora::app
