// The connections the process keeps: per database path a few idle ones, handed
// out most recently used first, so operations that follow one another (the
// usual case, from whichever thread) run on the same connection with its
// pages and statements warm, and only operations at the same time need a
// second one. A connection is used by one operation at a time (SQLite's
// multi-thread mode: no mutex inside, never two threads at once).
//
// A connection is closed instead of kept when its operation failed or left a
// transaction open, and is opened again instead of reused when the file at
// its name is no longer the one it opened (removed, replaced by another file
// or a folder, made read-only or writable). All are closed when the process
// ends; an operation after that gets a connection for itself, as before the
// connections were kept.
#include <algorithm>
#include <mutex>
#include <vector>

#include "db/connection.h"

namespace ventalora::db {

namespace {

// Idle connections kept per path: more than the operations that ever run at
// the same time. A path used longest ago is let go when there are more.
constexpr std::size_t kIdlePerPath = 4;
constexpr std::size_t kPaths = 4;

using Owned = std::unique_ptr<Connection>;

class Pool {
 public:
  // An idle connection to `path`, most recently used first; none when there is none.
  Owned take(const std::string& path) {
    std::lock_guard lock(mutex_);
    Idle* idle = find(path);
    if (closed_ || !idle || idle->connections.empty()) return nullptr;
    Owned out = std::move(idle->connections.back());
    idle->connections.pop_back();
    idle->last_use = ++clock_;
    return out;
  }

  // Keeps `connection` for the next operation on `path`; what no longer fits
  // comes back to be closed (outside the lock).
  std::vector<Owned> give_back(const std::string& path, Owned connection) {
    std::vector<Owned> to_close;
    std::lock_guard lock(mutex_);
    if (closed_) {
      to_close.push_back(std::move(connection));
      return to_close;
    }
    Idle* idle = find(path);
    if (!idle) {
      while (paths_.size() >= kPaths) {
        auto oldest = std::min_element(paths_.begin(), paths_.end(),
                                       [](const Idle& a, const Idle& b) { return a.last_use < b.last_use; });
        for (auto& c : oldest->connections) to_close.push_back(std::move(c));
        paths_.erase(oldest);
      }
      paths_.push_back({path, {}, 0});
      idle = &paths_.back();
    }
    idle->connections.push_back(std::move(connection));
    idle->last_use = ++clock_;
    if (idle->connections.size() > kIdlePerPath) {
      to_close.push_back(std::move(idle->connections.front()));
      idle->connections.erase(idle->connections.begin());
    }
    return to_close;
  }

  // Every idle connection, to be closed; with `for_good` the pool keeps none
  // from now on.
  std::vector<Owned> take_all(bool for_good) {
    std::vector<Owned> out;
    std::lock_guard lock(mutex_);
    if (for_good) closed_ = true;
    for (auto& idle : paths_) {
      for (auto& c : idle.connections) out.push_back(std::move(c));
    }
    paths_.clear();
    return out;
  }

  std::size_t idle_count() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& idle : paths_) n += idle.connections.size();
    return n;
  }

 private:
  struct Idle {
    std::string path;
    std::vector<Owned> connections;  // the most recently used last
    std::uint64_t last_use = 0;
  };

  Idle* find(const std::string& path) {
    for (auto& idle : paths_) {
      if (idle.path == path) return &idle;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<Idle> paths_;
  std::uint64_t clock_ = 0;
  bool closed_ = false;
};

// Never destroyed, so an operation running while the process ends finds it;
// its connections are closed by `closer` below.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

struct CloseAtExit {
  ~CloseAtExit() { pool().take_all(/*for_good=*/true); }
} closer;

}  // namespace

ConnectionLease::ConnectionLease(const std::string& path) : path_(path) {
  while (Owned idle = pool().take(path)) {
    if (idle->still_current()) {
      connection_ = std::move(idle);
      keep_ = true;
      return;
    }
    // The file changed under it: this one is closed, so may be the others.
  }
  connection_ = std::make_unique<Connection>(path);
  keep_ = connection_->on_file();
}

ConnectionLease::~ConnectionLease() {
  // A connection left inside a transaction would hold its locks past the
  // operation: it is closed (SQLite rolls the transaction back), as is one
  // whose operation failed.
  if (!keep_ || failed_ || !connection_->in_autocommit()) return;
  auto to_close = pool().give_back(path_, std::move(connection_));
}

void close_idle_connections() noexcept { auto closing = pool().take_all(/*for_good=*/false); }

std::size_t idle_connection_count() noexcept { return pool().idle_count(); }

}  // namespace ventalora::db
