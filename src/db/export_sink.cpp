/*
 * Buffers export text and passes it to the writer, if one was given, when a record fills a piece
 * and again at finish.
 */
#include "db/export_sink.h"

#include <utility>

namespace ventalora::db {

ExportSink::ExportSink(Write write, std::size_t piece_bytes) : write_(std::move(write)), piece_bytes_(piece_bytes) {
  // The spare quarter takes the record that carries the text past the piece size.
  text_.reserve(piece_bytes_ + piece_bytes_ / 4);
}

void ExportSink::hand_on() {
  if (failure_ || text_.empty()) return;
  if (auto written = write_(text_); !written) failure_ = std::move(written.error());
  text_.clear();
}

bool ExportSink::piece_done() {
  if (write_ && text_.size() >= piece_bytes_) hand_on();
  return !failure_;
}

std::expected<void, std::string> ExportSink::finish() {
  if (write_) hand_on();
  if (failure_) return std::unexpected(*failure_);
  return {};
}

}  // namespace ventalora::db
