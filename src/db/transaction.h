#pragma once
// A deferred transaction that rolls back unless committed.
#include <SQLiteCpp/Database.h>

namespace ventalora::db {

class Transaction {
 public:
  explicit Transaction(SQLite::Database& db) : db_(db) { db_.exec("BEGIN DEFERRED"); }
  ~Transaction() {
    if (open_) db_.tryExec("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // A failed commit throws; the destructor then rolls back.
  void commit() {
    db_.exec("COMMIT");
    open_ = false;
  }

 private:
  SQLite::Database& db_;
  bool open_ = true;
};

}  // namespace ventalora::db
