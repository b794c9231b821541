#pragma once
// A deferred transaction that rolls back unless committed.
#include "db/connection.h"

namespace ventalora::db {

class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.run("BEGIN DEFERRED"); }
  ~Transaction() {
    if (open_) c_.try_run("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // A failed commit throws; the destructor then rolls back.
  void commit() {
    c_.run("COMMIT");
    open_ = false;
  }

 private:
  Connection& c_;
  bool open_ = true;
};

}  // namespace ventalora::db
