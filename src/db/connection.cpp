#include "db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <sqlite3.h>

namespace ventalora::db {

namespace {

// One system call per operation (this is on every store call): statx tells
// the file, its mode, owner and immutable flag together.
std::optional<FileIdentity> identity_of(const std::string& file) {
#if defined(__linux__)
  struct statx sx {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO, &sx) != 0) {
    return std::nullopt;
  }
  return FileIdentity{(std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor, sx.stx_ino, sx.stx_mode,
                      sx.stx_uid, sx.stx_gid, (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0};
#else
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_mode), static_cast<std::uint32_t>(st.st_uid),
                      static_cast<std::uint32_t>(st.st_gid), false};
#endif
}

}  // namespace

SQLite::Database connect(const std::string& path) {
  SQLite::Database db(path,
                      SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI |
                          SQLite::OPEN_NOMUTEX,
                      kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.getHandle(), 1);
  // The system SQLite leaves foreign keys off by default: switch them on for
  // every connection before it runs anything else. FULL is this SQLite's
  // default too; set here so that a kept connection never depends on it.
  db.exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;");
  return db;
}

Result<SQLite::Database> open_connection(const std::string& path) noexcept {
  try {
    return connect(path);
  } catch (const std::exception& e) {
    return std::unexpected(error_text(e));
  }
}

std::string error_text(const std::exception& e) { return e.what(); }

// ---- CachedStatement ----

CachedStatement::CachedStatement(SQLite::Statement* statement, bool* in_use,
                                 std::unique_ptr<SQLite::Statement> own)
    : statement_(statement), in_use_(in_use), own_(std::move(own)) {
  if (in_use_) *in_use_ = true;
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      own_(std::move(other.own_)) {}

CachedStatement::~CachedStatement() {
  if (!statement_ || own_) return;  // a statement of its own is simply finalised
  statement_->tryReset();
  try {
    statement_->clearBindings();
  } catch (...) {
    // sqlite3_clear_bindings cannot fail; nothing to undo.
  }
  *in_use_ = false;
}

// ---- Connection ----

Connection::Connection(const std::string& path) : db_(connect(path)) {
  const char* name = sqlite3_db_filename(db_.getHandle(), "main");
  if (name && *name) {
    file_ = name;
    if (auto id = identity_of(file_)) {
      on_file_ = true;
      identity_ = *id;
    }
  }
}

Connection::~Connection() = default;

CachedStatement Connection::statement(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    auto prepared = std::make_unique<SQLite::Statement>(db_, std::string(sql));
    found = statements_.emplace(std::string(sql), Cached{std::move(prepared), false}).first;
  }
  Cached& cached = found->second;
  if (cached.in_use) {
    auto own = std::make_unique<SQLite::Statement>(db_, std::string(sql));
    SQLite::Statement* raw = own.get();
    return CachedStatement(raw, nullptr, std::move(own));
  }
  return CachedStatement(cached.statement.get(), &cached.in_use, nullptr);
}

void Connection::run(std::string_view sql) { statement(sql)->exec(); }

bool Connection::try_run(std::string_view sql) noexcept {
  try {
    run(sql);
    return true;
  } catch (...) {
    return false;
  }
}

bool Connection::still_current() const {
  if (!on_file_) return false;
  auto id = identity_of(file_);
  return id && *id == identity_;
}

bool Connection::in_autocommit() const { return sqlite3_get_autocommit(db_.getHandle()) != 0; }

}  // namespace ventalora::db
