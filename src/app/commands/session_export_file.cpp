/*
 * Turns a format name into a format, a session id into a file name, and a session's export into a
 * file: the csv or json writer pushes text into a sink, which hands it on in pieces to a
 * DownloadFile that is committed only after the whole export succeeded.
 */
#include "app/commands/session_export_file.h"

#include "app/window/download_file.h"
#include "db/csv_export.h"
#include "db/json_export.h"

namespace ventalora::app {

// The match is exact, case included: "CSV" gives no format.
std::optional<ExportFormat> export_format(std::string_view text) {
  if (text == "csv") return ExportFormat::csv;
  if (text == "json") return ExportFormat::json;
  return std::nullopt;
}

std::string unknown_export_format(std::string_view text) {
  return "Unknown export format \"" + std::string(text) + "\" (expected \"csv\" or \"json\")";
}

std::string export_file_name(std::string_view session_id, ExportFormat format) {
  return "ventalora-session-" + std::string(session_id) + (format == ExportFormat::csv ? ".csv" : ".json");
}

std::expected<std::string, std::string> save_session_export_file(const db::Store& store,
                                                                 const std::filesystem::path& folder,
                                                                 const std::string& session_id, ExportFormat format,
                                                                 std::chrono::system_clock::time_point now,
                                                                 std::size_t piece_bytes) {
  DownloadFile file(folder, export_file_name(session_id, format));
  // The callback holds a reference to file, so file must be declared before the sink and outlive
  // it.
  db::ExportSink sink([&file](std::string_view piece) { return file.write(piece); }, piece_bytes);
  const auto written = format == ExportFormat::csv ? db::write_session_csv(store, session_id, now, sink)
                                                   : db::write_session_json(store, session_id, now, sink);
  if (!written) return std::unexpected(written.error());  // the file goes with `file`
  // Reached only after a complete write.
  return file.commit();
}

}  // namespace ventalora::app
