// The licence notice of this build.
#include "app/commands/command_table.h"
#include "app/commands/license_notice.h"
#include "app/dispatch/row_builder.h"
#include "json/writer.h"

namespace ventalora::app {

namespace {

// The notice never changes: unpacked and encoded once, on the first call,
// copied out on every call.
CommandResult get_licenses_text(const CommandCall&) {
  static const CommandResult answer = []() -> CommandResult {
    const auto& notice = license_notice_text();
    if (!notice) return std::unexpected("The licence notice could not be unpacked: " + notice.error());
    return Reply{json::string_literal_in_place(*notice)};
  }();
  return answer;
}

}  // namespace

std::vector<CommandRow> license_commands() {
  return {
      command<Sync>("get_licenses_text", Uses::nothing).body(get_licenses_text),
  };
}

}  // namespace ventalora::app
