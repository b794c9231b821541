// The commands that control the smart trainer in the manager's trainer slot:
// a target power (ERG), free ride (a flat road) and Stop. Each holds the
// manager's lock from before the trainer exchange until after its event-log
// line, so trainer requests reach the trainer one after the other.
#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "ble/trainer/ftms.h"

namespace ventalora::app {

namespace {

boost::asio::awaitable<CommandResult> set_trainer_target_power(CommandCall call, std::int16_t watts) {
  auto manager = co_await call.state->ble_manager->lock();
  if (!manager->trainer()) co_return std::unexpected(std::string("No FTMS smart trainer connected"));
  const auto set = co_await ble::ftms_set_target_power(*manager->trainer(), watts);
  manager->event_log->push(fmt::format("ERG set_target_power({} W) = {}", watts, ble::outcome_text(set)));
  co_return reply::nothing(set);
}

// Without a trainer there is nothing to release into free ride.
boost::asio::awaitable<CommandResult> set_trainer_free_ride(CommandCall call) {
  auto manager = co_await call.state->ble_manager->lock();
  if (!manager->trainer()) co_return reply::nothing();
  const auto set = co_await ble::ftms_set_simulation(*manager->trainer(), 0.0);
  manager->event_log->push("free-ride set_simulation(0%) = " + ble::outcome_text(set));
  co_return reply::nothing(set);
}

boost::asio::awaitable<CommandResult> stop_trainer_control(CommandCall call) {
  auto manager = co_await call.state->ble_manager->lock();
  if (!manager->trainer()) co_return reply::nothing();
  co_return reply::nothing(co_await ble::ftms_stop(*manager->trainer()));
}

}  // namespace

std::vector<CommandRow> trainer_commands() {
  return {
      command<Async>("set_trainer_target_power", Uses::state)
          .args(arg<Int16>("watts"))
          .body(set_trainer_target_power),
      command<Async>("set_trainer_free_ride", Uses::state).body(set_trainer_free_ride),
      command<Async>("stop_trainer_control", Uses::state).body(stop_trainer_control),
  };
}

}  // namespace ventalora::app
