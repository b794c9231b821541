#pragma once
// Connections to the database file. The process keeps its connections open
// (connection_pool.cpp), each set up once with the settings below and with the
// statements it ran kept prepared; an operation takes one, runs and gives it
// back. Every operation is still its own transaction (or its statements commit
// one by one) and is on disk when it returns; nothing stays open between
// operations but the connection and its reset statements, so another
// connection or process can read and write the file in between.
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

namespace ventalora::db {

template <class T>
using Result = std::expected<T, std::string>;

// Milliseconds a statement keeps retrying on a file locked by another connection.
inline constexpr int kBusyTimeoutMs = 5000;

// Opens a connection: read-write, created when missing, URI names accepted, no
// mutex inside the connection (one operation at a time uses it), extended
// result codes on, busy time-out 5000 ms, foreign keys enforced, synchronous
// FULL (in write-ahead-log mode a commit is on disk when it returns). Throws
// SQLite::Exception carrying SQLite's message.
SQLite::Database connect(const std::string& path);

// The same, as a value: the error is SQLite's message.
Result<SQLite::Database> open_connection(const std::string& path) noexcept;

// The text of any failure thrown inside a store operation.
std::string error_text(const std::exception& e);

class Connection;

// What tells whether a connection opened now would open the same thing: the
// file (device and inode) and what decides whether this process may write it
// (mode, owner, the immutable flag, which binds root too). Not seen: access
// lists and a file system mounted read-only since.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  bool immutable = false;
  bool operator==(const FileIdentity&) const = default;
};

// A statement of a connection's cache, in use until this goes away; then it
// is reset (releasing any read it holds) and its bindings are cleared.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  CachedStatement& operator=(CachedStatement&&) = delete;
  ~CachedStatement();

  SQLite::Statement& operator*() const { return *statement_; }
  SQLite::Statement* operator->() const { return statement_; }

 private:
  friend class Connection;
  CachedStatement(SQLite::Statement* statement, bool* in_use, std::unique_ptr<SQLite::Statement> own);
  SQLite::Statement* statement_;
  bool* in_use_;                            // the cache's flag; null for a statement of its own
  std::unique_ptr<SQLite::Statement> own_;  // a second use of the same text while the first is in use
};

// One open connection with its prepared statements.
class Connection {
 public:
  // Opens `path` with the settings of connect(). Throws SQLite::Exception.
  explicit Connection(const std::string& path);
  ~Connection();  // finalises the statements, then closes
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLite::Database& db() { return db_; }

  // The statement for `sql`, prepared on this connection the first time it is
  // asked for. Throws SQLite::Exception when it does not prepare.
  CachedStatement statement(std::string_view sql);
  // Runs a statement without result rows (BEGIN, COMMIT, ...); throws on failure.
  void run(std::string_view sql);
  // The same without throwing; false on failure.
  bool try_run(std::string_view sql) noexcept;

  // False for a database that lives only in this connection (in memory or
  // temporary): such a connection is not kept for later operations.
  bool on_file() const { return on_file_; }
  // True while the file at the connection's file name is the one it opened,
  // with the same permissions: not removed, replaced (by a file or a folder)
  // or made read-only or writable since.
  bool still_current() const;
  // False while a transaction is open.
  bool in_autocommit() const;

 private:
  struct Cached {
    std::unique_ptr<SQLite::Statement> statement;
    bool in_use = false;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  SQLite::Database db_;
  std::string file_;  // SQLite's full name of the main database file
  bool on_file_ = false;
  FileIdentity identity_;
  // Declared after db_, so the statements are finalised before it closes.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> statements_;
};

// A kept connection to a path for the length of one operation
// (connection_pool.cpp): an idle one, or a new one when there is none.
// Opening it throws SQLite::Exception.
class ConnectionLease {
 public:
  explicit ConnectionLease(const std::string& path);
  ~ConnectionLease();
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;

  Connection& connection() { return *connection_; }
  // The operation failed: the connection is closed, not kept; the next
  // operation opens a new one.
  void failed() noexcept { failed_ = true; }

 private:
  std::string path_;
  std::unique_ptr<Connection> connection_;
  bool keep_ = false;  // false: closed when the lease ends (a database in memory)
  bool failed_ = false;
};

namespace detail {
template <class T>
struct AsResult {
  using type = Result<T>;
};
template <class T>
struct AsResult<Result<T>> {
  using type = Result<T>;
};
}  // namespace detail

// Runs body(db) on a connection of its own, closed when the call returns (for
// work that must not share the kept connections: opening the file,
// maintenance, tests). A thrown SQLite::Exception (or any std::exception)
// becomes the error text. The body may return a plain value, void or a Result
// of its own.
template <class F>
auto with_connection(const std::string& path, F&& body) noexcept {
  using R = std::invoke_result_t<F, SQLite::Database&>;
  using Out = typename detail::AsResult<R>::type;
  try {
    SQLite::Database db = connect(path);
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(body)(db);
      return Out{};
    } else {
      return Out(std::forward<F>(body)(db));
    }
  } catch (const std::exception& e) {
    return Out(std::unexpected(error_text(e)));
  } catch (...) {
    return Out(std::unexpected(std::string("unknown database error")));
  }
}

// Runs body(connection) on a kept connection to `path` (opened when none is
// idle): what every store operation does. Errors as with_connection. After a
// failure, thrown or returned, the connection is closed, so a broken one is
// never used again.
template <class F>
auto with_pooled_connection(const std::string& path, F&& body) noexcept {
  using R = std::invoke_result_t<F, Connection&>;
  using Out = typename detail::AsResult<R>::type;
  std::optional<ConnectionLease> lease;
  try {
    lease.emplace(path);
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(body)(lease->connection());
      return Out{};
    } else {
      Out out(std::forward<F>(body)(lease->connection()));
      if (!out.has_value()) lease->failed();
      return out;
    }
  } catch (const std::exception& e) {
    if (lease) lease->failed();
    return Out(std::unexpected(error_text(e)));
  } catch (...) {
    if (lease) lease->failed();
    return Out(std::unexpected(std::string("unknown database error")));
  }
}

// Closes the kept connections not in use at the moment (one in use is kept
// again when its operation ends). For tests and for letting go of a file; the
// next operation opens its connection again.
void close_idle_connections() noexcept;

// The number of kept connections not in use.
std::size_t idle_connection_count() noexcept;

}  // namespace ventalora::db
