// The VO2 Master commands: the sizes chosen last, and (with the Bluetooth
// device layer) the analyser's status and a change of its sizes, which answer
// "Command {name} is not available yet" until then.
#include "app/commands/command_table.h"
#include "app/commands/store_frame.h"
#include "app/commands/vo2master_settings_loader.h"
#include "app/dispatch/row_builder.h"
#include "ble/vo2master_settings.h"

namespace ventalora::app {

namespace {

// {"venturi": name, "mask": name}; never fails (defaults hide every failure).
CommandResult get_vo2master_settings(const CommandCall& call) {
  const auto [venturi, mask] = load_vo2master_settings(call.state->db_path);
  // The loader only hands out codes of the table; medium stands in otherwise.
  const auto venturi_size = ble::venturi_from_code(venturi).value_or(ble::VenturiSize::medium);
  const auto mask_size = ble::mask_from_code(mask).value_or(ble::MaskSize::medium);
  json::Writer w;
  w.begin_object()
      .member("venturi", ble::venturi_name(venturi_size))
      .member("mask", ble::mask_name(mask_size))
      .end_object();
  return Reply{w.take()};
}

}  // namespace

std::vector<CommandRow> vo2master_commands() {
  return {
      command<Sync>("get_vo2master_settings", Uses::state).body(get_vo2master_settings),
      command<Async>("get_vo2master_status", Uses::state).without_body(),
      command<Async>("update_vo2master_settings", Uses::state)
          .args(arg<Text>("venturi"), arg<Text>("mask"))
          .without_body(),
  };
}

}  // namespace ventalora::app
