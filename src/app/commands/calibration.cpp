// The calibration commands of the analysers and power meters. They come with
// the device layer; until then each answers
// "Command {name} is not available yet".
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"

namespace ventalora::app {

std::vector<CommandRow> calibration_commands() {
  return {
      command<Async>("start_calibration", Uses::state_and_events).without_body(),
      command<Async>("calibrate_power_meter", Uses::state).without_body(),
  };
}

}  // namespace ventalora::app
