/*
 * Reads and writes the key-value rows of the app_state table, one at a time or as a batch. Each
 * operation borrows a kept connection and a cached statement, and failures come back as error
 * text. The batch forms run one statement repeatedly inside a single transaction.
 */
#include <exception>
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"
#include "db/transaction.h"

namespace ventalora::db {

std::expected<std::optional<std::string>, std::string> Store::get_app_state(
    const std::string& key) const {
  // The return type is spelled out because the two returns differ in type. A missing row and a
  // stored NULL both come back as an empty optional.
  return with_pooled_connection(path, [&](Connection& c) -> std::optional<std::string> {
    auto q = c.statement("SELECT value FROM app_state WHERE key = ?1");
    bind_all(*q, key);
    if (!q->executeStep()) return std::nullopt;
    return read_opt_text(*q, 0);
  });
}

std::expected<void, std::string> Store::set_app_state(const std::string& key,
                                                      const std::string& value) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "INSERT INTO app_state (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    bind_all(*q, key, value);
    q->exec();
  });
}

std::expected<std::vector<std::expected<std::optional<std::string>, std::string>>, std::string>
Store::get_app_states(const std::vector<std::string>& keys) const {
  return with_pooled_connection(path, [&](Connection& c) {
    std::vector<std::expected<std::optional<std::string>, std::string>> values;
    Transaction tx(c);
    auto q = c.statement("SELECT value FROM app_state WHERE key = ?1");
    for (const std::string& key : keys) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      q->reset();
      bind_all(*q, key);
      if (!q->executeStep()) {
        values.emplace_back(std::nullopt);
        continue;
      }
      // An unreadable value becomes the error of its own key, so the remaining keys are still
      // read.
      try {
        values.emplace_back(read_opt_text(*q, 0));
      } catch (const std::exception& e) {
        values.emplace_back(std::unexpected(std::string(e.what())));
      }
    }
    // Ends the last read before the commit, since a found row leaves the statement active.
    q->reset();
    tx.commit();
    return values;
  });
}

std::expected<void, std::string> Store::set_app_states(
    const std::vector<std::pair<std::string, std::string>>& entries) const {
  return with_pooled_connection(path, [&](Connection& c) {
    Transaction tx(c);
    auto q = c.statement(
        "INSERT INTO app_state (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    // Entries are applied in order, so the last of several with the same key wins.
    for (const auto& [key, value] : entries) {
      q->reset();
      bind_all(*q, key, value);
      q->exec();
    }
    // An exception from any entry skips this commit, so the batch is stored whole or not at all.
    tx.commit();
  });
}

}  // namespace ventalora::db
