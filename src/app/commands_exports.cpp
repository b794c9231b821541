// Bodies of the session exports. Both return the whole document as a text.
#include <chrono>

#include "app/command_bodies.h"
#include "app/store_command_frame.h"
#include "db/csv_export.h"
#include "db/json_export.h"

namespace ventalora::app {

namespace {

CommandResult text_reply(std::expected<std::string, std::string> document) {
  if (!document) return std::unexpected(std::move(document.error()));
  return reply::text(*document);
}

CommandResult export_session_csv(const CommandCall& call) {
  return text_reply(db::export_session_csv(store_of(call), call.args.text("sessionId"),
                                           std::chrono::system_clock::now()));
}

CommandResult export_session_json(const CommandCall& call) {
  return text_reply(db::export_session_json(store_of(call), call.args.text("sessionId"),
                                            std::chrono::system_clock::now()));
}

}  // namespace

void register_export_commands(CommandRegistry& registry) {
  registry.add_sync("export_session_csv", export_session_csv);
  registry.add_sync("export_session_json", export_session_json);
}

}  // namespace ventalora::app
