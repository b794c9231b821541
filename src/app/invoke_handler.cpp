#include "app/invoke_handler.h"

#include <exception>
#include <string>

#include "app/commands/command_table.h"
#include "app/dispatch/call_answer.h"
#include "log/log.h"

namespace ventalora::app {

bool invoke_handler(AppContext& ctx, std::string_view name, CallArgs args, Responder respond) {
  std::span<const CommandRow> table;
  try {
    table = command_table();
  } catch (const std::exception& e) {
    // Only when the table fails its check, a fault of the build; setup
    // refuses to start with it.
    log::get(log::kApp)->error("the command table could not be built: {}", e.what());
    CallAnswer(name, std::move(respond)).fail("Command " + std::string(name) + " failed: " + e.what());
    return false;
  }
  return dispatch(table, ctx, name, std::move(args), std::move(respond));
}

}  // namespace ventalora::app
