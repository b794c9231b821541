#include "app/dispatcher.h"

namespace ventalora::app {

void invoke_handler(AppContext&, std::string_view name, CallArgs, Responder respond) {
  respond(false, "Command " + std::string(name) + " not found");
}

}  // namespace ventalora::app
