#pragma once
// One connection per store operation: every query opens its own connection on
// the database path with the settings below, runs its statements and closes it
// before returning, on failure as well.
#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

namespace ventalora::db {

template <class T>
using Result = std::expected<T, std::string>;

// Milliseconds a statement keeps retrying on a file locked by another connection.
inline constexpr int kBusyTimeoutMs = 5000;

// Opens a connection: read-write, created when missing, URI names accepted, no
// mutex inside the connection (it stays on the thread that opened it), extended
// result codes on, busy time-out 5000 ms, foreign keys enforced. Throws
// SQLite::Exception carrying SQLite's message.
SQLite::Database connect(const std::string& path);

// The same, as a value: the error is SQLite's message.
Result<SQLite::Database> open_connection(const std::string& path) noexcept;

// The text of any failure thrown inside a store operation.
std::string error_text(const std::exception& e);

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

// Runs body(db) on a fresh connection that is closed when the call returns.
// A thrown SQLite::Exception (or any std::exception) becomes the error text.
// The body may return a plain value, void or a Result of its own.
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

}  // namespace ventalora::db
