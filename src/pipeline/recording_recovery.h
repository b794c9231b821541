#pragma once
// Sessions that a crash (or a stop that failed on the database) left
// "active": at start-up each is finished from what was stored, so none stays
// open for ever and the list shows what it holds.
#include <cstddef>
#include <expected>
#include <string>

namespace ventalora::pipeline {

// Finishes every active session: status "completed", breath count the
// number of its readings, duration the second of its last reading (0
// without), end time its start plus that duration. Logs each one. Returns
// how many were finished; the error is the database's text (a session that
// fails is logged and the others are still finished).
std::expected<std::size_t, std::string> finish_abandoned_recordings(const std::string& db_path);

}  // namespace ventalora::pipeline
