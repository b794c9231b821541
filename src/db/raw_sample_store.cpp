/*
 * Writes and reads the raw samples of a session, its count of dropped samples and its analyser
 * events. Each method either does its work in a callback given to with_pooled_connection or, as
 * get_raw_samples does, builds on a method that does. Failures reach the caller as the error
 * string of the std::expected.
 */
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"
#include "db/transaction.h"

namespace ventalora::db {

// The batch is stored as a whole: the single commit comes after the last sample. An empty vector
// commits without inserting a row.
std::expected<void, std::string> Store::insert_raw_samples(
    const std::string& session_id, const std::vector<RawSample>& samples) const {
  return with_pooled_connection(path, [&](Connection& c) {
    Transaction tx(c);
    {
      auto q = c.statement(kInsertRawSampleSql);
      for (const auto& s : samples) {
        bind_all(*q, session_id, s.t_ms, s.dev_t_ms, s.o2_pct, s.co2_pct, s.rer, s.dp_pa, s.phase,
                 s.breath_n);
        q->exec();
        // The statement is reused for the whole batch, and SQLite refuses new bindings on a
        // statement that has been stepped but not reset.
        q->reset();
      }
    }  // statement reset before the commit
    tx.commit();
  });
}

std::expected<std::vector<RawSample>, std::string> Store::get_raw_samples(
    const std::string& session_id) const {
  std::vector<RawSample> out;
  auto read = each_raw_sample(session_id, [&](const RawSample& s) {
    out.push_back(s);
    return true;
  });
  // An error part-way drops the samples collected so far, so the caller gets the full list or
  // none. A session without samples gives an empty vector.
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

std::expected<void, std::string> Store::each_raw_sample(
    const std::string& session_id, const std::function<bool(const RawSample&)>& visit) const {
  return with_pooled_connection(path, [&](Connection& c) {
    // Sorted by the analyser's own time, not by t_ms; samples with the same dev_t_ms follow in id
    // order.
    auto q = c.statement("SELECT t_ms, dev_t_ms, o2_pct, co2_pct, rer, dp_pa, phase, breath_n "
                         "FROM session_raw_samples WHERE session_id = ?1 ORDER BY dev_t_ms, id");
    bind_all(*q, session_id);
    while (q->executeStep()) {
      // A visitor that returns false ends the read early, and that still counts as success.
      if (!visit(map_raw_sample_row(*q))) break;
    }
  });
}

std::expected<void, std::string> Store::add_raw_samples_dropped(const std::string& session_id,
                                                               std::int64_t count) const {
  return with_pooled_connection(path, [&](Connection& c) {
    // The addition happens inside the UPDATE, so no earlier read is needed: a stored 10 and a
    // count of 3 give 13. An unknown id changes no row and is not an error.
    auto q = c.statement("UPDATE sessions SET raw_samples_dropped = raw_samples_dropped + ?1 WHERE id = ?2");
    bind_all(*q, count, session_id);
    q->exec();
  });
}

std::expected<std::int64_t, std::string> Store::raw_samples_dropped(const std::string& session_id) const {
  return with_pooled_connection(path, [&](Connection& c) -> std::int64_t {
    auto q = c.statement("SELECT raw_samples_dropped FROM sessions WHERE id = ?1");
    bind_all(*q, session_id);
    // An unknown session gives 0, the same as one that has dropped nothing.
    return q->executeStep() ? read_i64(*q, 0) : 0;
  });
}

std::expected<void, std::string> Store::insert_analyser_event(const std::string& session_id,
                                                              const AnalyserEventRow& e) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "INSERT INTO session_analyzer_events (session_id, t_ms, analyzer, kind, "
        "code, message) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    bind_all(*q, session_id, e.t_ms, e.analyzer, e.kind, e.code, e.message);
    q->exec();
  });
}

std::expected<std::vector<AnalyserEventRow>, std::string> Store::get_analyzer_events(
    const std::string& session_id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "SELECT t_ms, analyzer, kind, code, message FROM session_analyzer_events "
        "WHERE session_id = ?1 ORDER BY t_ms, id");
    bind_all(*q, session_id);
    std::vector<AnalyserEventRow> out;
    while (q->executeStep()) out.push_back(map_analyser_event_row(*q));
    return out;
  });
}

}  // namespace ventalora::db
