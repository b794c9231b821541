#pragma once
// A session's export saved by the back end straight into the user's Downloads
// folder (save_session_export): read from the store and written piece by
// piece into a temporary file there, which takes the session list's file name
// when complete. The bytes are those export_session_csv and
// export_session_json answer; the document never exists whole in memory.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/export_sink.h"
#include "db/store.h"

namespace ventalora::app {

enum class ExportFormat { csv, json };

// "csv" or "json"; none for any other text.
std::optional<ExportFormat> export_format(std::string_view text);

// The error text for a format that is neither.
std::string unknown_export_format(std::string_view text);

// The name the session list saves an export under:
// "ventalora-session-{id}.csv" or "ventalora-session-{id}.json".
std::string export_file_name(std::string_view session_id, ExportFormat format);

// Writes the export of `session_id` into `folder` under export_file_name, or
// the first free name after it; the name of the file written. Errors: those
// of the export ("Session not found", the database's text) and of the file
// (DownloadFile); after any of them no file of the export is left in `folder`.
std::expected<std::string, std::string> save_session_export_file(
    const db::Store& store, const std::filesystem::path& folder, const std::string& session_id, ExportFormat format,
    std::chrono::system_clock::time_point now, std::size_t piece_bytes = db::ExportSink::kPieceBytes);

}  // namespace ventalora::app
