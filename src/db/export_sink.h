#pragma once
// Where an export's text goes while it is built: gathered into one text (the
// commands that answer the document), or handed on piece by piece to a writer
// (a file), so that a session of any length is never held whole.
//
// The export appends to text() and calls piece_done() after each record;
// once a piece is full it goes to the writer and text() starts over. The
// first failure of the writer is kept: piece_done() answers false from then
// on and the export stops.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ventalora::db {

class ExportSink {
 public:
  using Write = std::function<std::expected<void, std::string>(std::string_view)>;

  // Pieces of about this many bytes go to the writer.
  static constexpr std::size_t kPieceBytes = 1 << 20;

  // Gathers the whole document.
  ExportSink() = default;
  // Hands the text on in pieces of about `piece_bytes` bytes.
  explicit ExportSink(Write write, std::size_t piece_bytes = kPieceBytes);

  std::string& text() { return text_; }

  // After a record: hands on a full piece. False once the writer has failed.
  bool piece_done();
  // Hands on the rest. The writer's failure, if it failed at any point.
  std::expected<void, std::string> finish();
  // The writer's failure so far, if any.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void hand_on();

  Write write_;
  std::size_t piece_bytes_ = 0;
  std::string text_;
  std::optional<std::string> failure_;
};

}  // namespace ventalora::db
