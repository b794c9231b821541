// Bodies of the ANT+ commands.
#include "app/app_state.h"
#include "app/command_bodies.h"

namespace ventalora::app {

namespace {

// True when setup kept an ANT+ manager (the stick was found at start-up).
boost::asio::awaitable<CommandResult> check_ant_dongle(CommandCall call) {
  bool present = false;
  if (call.state && call.state->ant_manager) {
    auto slot = co_await call.state->ant_manager->lock();
    present = *slot != nullptr;
  }
  co_return reply::boolean(present);
}

}  // namespace

void register_ant_commands(CommandRegistry& registry) {
  registry.add_async("check_ant_dongle", check_ant_dongle);
}

}  // namespace ventalora::app
