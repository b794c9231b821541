// The commands that control a smart trainer. They come with the trainer's
// device layer; until then each answers "Command {name} is not available yet"
// once its arguments are decoded.
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"

namespace ventalora::app {

std::vector<CommandRow> trainer_commands() {
  return {
      command<Async>("set_trainer_target_power", Uses::state).args(arg<Int16>("watts")).without_body(),
      command<Async>("set_trainer_free_ride", Uses::state).without_body(),
      command<Async>("stop_trainer_control", Uses::state).without_body(),
  };
}

}  // namespace ventalora::app
