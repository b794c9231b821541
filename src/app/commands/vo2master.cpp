// The VO2 Master commands: the sizes chosen last, a change of the sizes
// (stored, then told to a connected analyser) and the analyser's status.
#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/store_frame.h"
#include "app/commands/vo2master_settings_loader.h"
#include "app/dispatch/row_builder.h"
#include "ble/vo2master/vo2master_device.h"
#include "ble/vo2master/vo2master_settings.h"
#include "db/store.h"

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

// Stores both names in one transaction, so no reader sees one without the
// other, sets the codes the next connect uses and tells a connected VO2
// Master.
boost::asio::awaitable<CommandResult> update_vo2master_settings(CommandCall call, std::string venturi,
                                                                std::string mask) {
  const auto venturi_code = ble::parse_venturi_size(venturi);
  if (!venturi_code) co_return std::unexpected(fmt::format("Unknown venturi '{}'", venturi));
  const std::uint8_t mask_code = ble::parse_mask_size(mask);
  if (mask_code == ble::kUnknownMask) co_return std::unexpected(fmt::format("Unknown mask '{}'", mask));

  const db::Store store{call.state->db_path};
  auto saved = store.set_app_states({
      {std::string(kVo2MasterVenturiKey), std::string(ble::venturi_name(static_cast<ble::VenturiSize>(*venturi_code)))},
      {std::string(kVo2MasterMaskKey), std::string(ble::mask_name(static_cast<ble::MaskSize>(mask_code)))},
  });
  if (!saved) co_return std::unexpected("Failed to save VO2 Master settings: " + saved.error());

  auto manager = co_await call.state->ble_manager->lock();
  manager->analyser_settings.vo2master_venturi = *venturi_code;
  manager->analyser_settings.vo2master_mask = mask_code;
  if (const auto device = manager->vo2master_device()) {
    co_return reply::nothing(co_await device->change_settings(*venturi_code, mask_code));
  }
  co_return reply::nothing();
}

// The connected VO2 Master's status, or null.
boost::asio::awaitable<CommandResult> get_vo2master_status(CommandCall call) {
  std::optional<ble::Vo2MasterStatus> status;
  {
    auto manager = co_await call.state->ble_manager->lock();
    status = manager->vo2master_status();
  }
  co_return reply::record(status);
}

}  // namespace

std::vector<CommandRow> vo2master_commands() {
  return {
      command<Sync>("get_vo2master_settings", Uses::state).body(get_vo2master_settings),
      command<Async>("get_vo2master_status", Uses::state).body(get_vo2master_status),
      command<Async>("update_vo2master_settings", Uses::state)
          .args(arg<Text>("venturi"), arg<Text>("mask"))
          .body(update_vo2master_settings),
  };
}

}  // namespace ventalora::app
