// The session exports. Both return the whole document as a text.
#include <chrono>

#include "app/commands/command_table.h"
#include "app/commands/store_frame.h"
#include "app/dispatch/row_builder.h"
#include "app/dispatch/text_reply.h"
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

CommandResult export_session_csv(const CommandCall& call, const std::string& session_id) {
  return document_reply(db::export_session_csv(store_of(call), session_id, std::chrono::system_clock::now()));
}

CommandResult export_session_json(const CommandCall& call, const std::string& session_id) {
  return document_reply(db::export_session_json(store_of(call), session_id, std::chrono::system_clock::now()));
}

}  // namespace

std::vector<CommandRow> export_commands() {
  return {
      command<Sync>("export_session_csv", Uses::state).args(arg<Text>("sessionId")).body(export_session_csv),
      command<Sync>("export_session_json", Uses::state).args(arg<Text>("sessionId")).body(export_session_json),
  };
}

}  // namespace ventalora::app
