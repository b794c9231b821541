// Bodies of the session exports. Both return the whole document as a text.
#include <chrono>

#include "app/command_bodies.h"
#include "app/store_command_frame.h"
#include "app/text_reply.h"
#include "db/csv_export.h"
#include "db/json_export.h"

namespace ventalora::app {

namespace {

// The document as the call's text, escaped in its own buffer (an export of a
// long recording is tens of megabytes).
CommandResult document_reply(std::expected<std::string, std::string> document) {
  if (!document) return std::unexpected(std::move(document.error()));
  return text_reply(std::move(*document));
}

CommandResult export_session_csv(const CommandCall& call) {
  return document_reply(db::export_session_csv(store_of(call), call.args.text("sessionId"),
                                           std::chrono::system_clock::now()));
}

CommandResult export_session_json(const CommandCall& call) {
  return document_reply(db::export_session_json(store_of(call), call.args.text("sessionId"),
                                            std::chrono::system_clock::now()));
}

}  // namespace

void register_export_commands(CommandRegistry& registry) {
  registry.add_sync("export_session_csv", export_session_csv);
  registry.add_sync("export_session_json", export_session_json);
}

}  // namespace ventalora::app
