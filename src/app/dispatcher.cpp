#include "app/dispatcher.h"

#include <format>

namespace ventalora::app {

void invoke_handler(AppContext&, std::string_view name, CallArgs, Responder respond) {
  respond(false, std::format("Command {} not found", name));
}

}  // namespace ventalora::app
