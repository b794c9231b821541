// The licence notice of this build.
#include "app/commands/command_table.h"
#include "app/commands/license_notice.h"
#include "app/dispatch/row_builder.h"
#include "json/writer.h"

namespace ventalora::app {

namespace {

// The notice never changes: encoded once, copied out on every call.
CommandResult get_licenses_text(const CommandCall&) {
  static const std::string encoded = json::string_literal_in_place(std::string(license_notice()));
  return Reply{encoded};
}

}  // namespace

std::vector<CommandRow> license_commands() {
  return {
      command<Sync>("get_licenses_text", Uses::nothing).body(get_licenses_text),
  };
}

}  // namespace ventalora::app
