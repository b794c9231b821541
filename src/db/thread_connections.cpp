// The connections a thread keeps: at most a few, one per database path, each
// used only by the thread that opened it. An operation takes the thread's
// connection to its path and gives it back when it returns. A connection is
// opened again instead of reused when the file at its name is no longer the
// one it opened (removed, replaced by another file or a folder, permissions
// changed) or when its last operation failed. They are all closed when the
// thread ends.
#include <algorithm>
#include <vector>

#include "db/connection.h"

namespace ventalora::db {

namespace {

// More paths than this on one thread (tests making a database per test): the
// connection used longest ago is closed.
constexpr std::size_t kMaxPerThread = 4;

struct Kept {
  std::string path;
  std::unique_ptr<Connection> connection;
  std::uint64_t last_use = 0;
  bool in_use = false;
};

class ThreadConnections {
 public:
  Kept* find(const std::string& path) {
    for (auto& kept : kept_) {
      if (kept.path == path) return &kept;
    }
    return nullptr;
  }

  Kept* find(const Connection* connection) {
    for (auto& kept : kept_) {
      if (kept.connection.get() == connection) return &kept;
    }
    return nullptr;
  }

  // Keeps `connection`, first closing those whose files are gone and, when
  // there are too many, the one used longest ago (never one in use).
  Kept& keep(const std::string& path, std::unique_ptr<Connection> connection) {
    std::erase_if(kept_, [](const Kept& k) { return !k.in_use && !k.connection->still_current(); });
    while (kept_.size() >= kMaxPerThread) {
      auto oldest = kept_.end();
      for (auto k = kept_.begin(); k != kept_.end(); ++k) {
        if (!k->in_use && (oldest == kept_.end() || k->last_use < oldest->last_use)) oldest = k;
      }
      if (oldest == kept_.end()) break;
      kept_.erase(oldest);
    }
    kept_.push_back({path, std::move(connection), 0, false});
    return kept_.back();
  }

  void close(const Connection* connection) {
    std::erase_if(kept_, [&](const Kept& k) { return k.connection.get() == connection; });
  }

  void close_all() {
    std::erase_if(kept_, [](const Kept& k) { return !k.in_use; });
  }

  std::size_t size() const { return kept_.size(); }
  std::uint64_t tick() { return ++clock_; }

 private:
  std::vector<Kept> kept_;
  std::uint64_t clock_ = 0;
};

// The registry of this thread lives until the thread ends. An operation run
// after that (from a destructor at the end of the thread) gets a connection
// of its own, as a thread without a registry would.
thread_local bool t_ended = false;

struct Holder {
  ThreadConnections* connections = nullptr;
  ~Holder() {
    delete connections;
    connections = nullptr;
    t_ended = true;
  }
};
thread_local Holder t_holder;

ThreadConnections* this_thread() {
  if (t_ended) return nullptr;
  if (!t_holder.connections) t_holder.connections = new ThreadConnections;
  return t_holder.connections;
}

}  // namespace

ConnectionLease::ConnectionLease(const std::string& path) {
  ThreadConnections* connections = this_thread();
  if (!connections) {
    own_ = std::make_unique<Connection>(path);
    connection_ = own_.get();
    return;
  }
  Kept* kept = connections->find(path);
  if (kept && kept->in_use) {
    // An operation inside another one on the same path: a connection of its own.
    own_ = std::make_unique<Connection>(path);
    connection_ = own_.get();
    return;
  }
  if (kept && !kept->connection->still_current()) {
    connections->close(kept->connection.get());
    kept = nullptr;
  }
  if (!kept) {
    auto opened = std::make_unique<Connection>(path);
    if (!opened->on_file()) {
      own_ = std::move(opened);
      connection_ = own_.get();
      return;
    }
    kept = &connections->keep(path, std::move(opened));
  }
  kept->in_use = true;
  kept->last_use = connections->tick();
  connection_ = kept->connection.get();
}

ConnectionLease::~ConnectionLease() {
  if (own_) return;
  ThreadConnections* connections = this_thread();
  if (!connections) return;
  Kept* kept = connections->find(connection_);
  if (!kept) return;
  kept->in_use = false;
  // A connection left inside a transaction would hold its locks past the
  // operation: it is closed (SQLite rolls the transaction back), as is one
  // whose operation failed.
  if (failed_ || !connection_->in_autocommit()) connections->close(connection_);
}

void close_thread_connections() noexcept {
  if (ThreadConnections* connections = this_thread()) connections->close_all();
}

std::size_t thread_connection_count() noexcept {
  ThreadConnections* connections = this_thread();
  return connections ? connections->size() : 0;
}

}  // namespace ventalora::db
