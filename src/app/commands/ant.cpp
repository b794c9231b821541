// The ANT+ commands. Searching and connecting come with the ANT+ device
// layer; until then they answer "Command {name} is not available yet".
#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"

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

std::vector<CommandRow> ant_commands() {
  return {
      command<Async>("check_ant_dongle", Uses::state).body(check_ant_dongle),
      command<Async>("scan_ant_devices", Uses::state).without_body(),
      command<Async>("connect_ant", Uses::state_and_events)
          .args(arg<Boolean>("wantPower"), arg<Boolean>("wantHr"))
          .without_body(),
  };
}

}  // namespace ventalora::app
