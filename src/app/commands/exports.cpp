// The session exports: as the command's text (export_session_csv,
// export_session_json), or saved by the back end straight into the user's
// Downloads folder (save_session_export), built on the blocking pool so that
// neither the window nor the async runtime waits for it.
#include <chrono>

#include "app/commands/command_table.h"
#include "app/commands/session_export_file.h"
#include "app/commands/store_frame.h"
#include "app/dispatch/row_builder.h"
#include "app/dispatch/text_reply.h"
#include "app/window/downloads.h"
#include "db/csv_export.h"
#include "db/json_export.h"
#include "log/log.h"
#include "runtime/blocking.h"
#include "runtime/runtime.h"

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

// Answers the name of the file written in the Downloads folder.
boost::asio::awaitable<CommandResult> save_session_export(CommandCall call, std::string session_id,
                                                          std::string format_text) {
  const std::optional<ExportFormat> format = export_format(format_text);
  if (!format) co_return std::unexpected(unknown_export_format(format_text));
  auto save = [state = call.state, session_id = std::move(session_id),
               format]() -> std::expected<std::string, std::string> {
    if (!state->downloads_dir) return std::unexpected(std::string(kNoDownloadsFolder));
    auto folder = state->downloads_dir();
    if (!folder) return std::unexpected(std::move(folder.error()));
    auto name = save_session_export_file(db::Store{state->db_path}, *folder, session_id, *format,
                                         std::chrono::system_clock::now());
    if (name) log::get(log::kApp)->info("Saved export {}", (*folder / *name).string());
    return name;
  };
  // `save` is named: g++ 12 destroys a lambda made inside the co_await twice.
  auto saved = co_await runtime::run_blocking(call.runtime->blocking_executor(), std::move(save));
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_return reply::text(*saved);
}

}  // namespace

std::vector<CommandRow> export_commands() {
  return {
      command<Sync>("export_session_csv", Uses::state).args(arg<Text>("sessionId")).body(export_session_csv),
      command<Sync>("export_session_json", Uses::state).args(arg<Text>("sessionId")).body(export_session_json),
      command<Async>("save_session_export", Uses::state)
          .args(arg<Text>("sessionId"), arg<Text>("format"))
          .body(save_session_export),
  };
}

}  // namespace ventalora::app
