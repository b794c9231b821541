// Bodies of the analyser-settings query and the licence notice.
#include "app/command_bodies.h"
#include "app/license_notice.h"
#include "app/store_command_frame.h"
#include "app/text_reply.h"
#include "app/vo2master_settings_loader.h"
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

// The notice never changes: encoded once, copied out on every call.
CommandResult get_licenses_text(const CommandCall&) {
  static const std::string encoded = json::string_literal_in_place(std::string(license_notice()));
  return Reply{encoded};
}

}  // namespace

void register_settings_commands(CommandRegistry& registry) {
  registry.add_sync("get_vo2master_settings", get_vo2master_settings);
  registry.add_sync("get_licenses_text", get_licenses_text);
}

}  // namespace ventalora::app
