#pragma once
// The database handle. It holds only the path: every operation opens its own
// connection (see connection.h), runs its statements and closes it.
#include <expected>
#include <string>

namespace ventalora::db {

struct Store {
  std::string path;

  // Brings the file at `path` up to the current schema (created when missing):
  // write-ahead logging, the 40 migration statements, and once per file the
  // conversion of integer person/device/session keys to UUID texts. Keeps
  // nothing open. The error is SQLite's own message.
  static std::expected<void, std::string> open(const std::string& path);
};

}  // namespace ventalora::db
