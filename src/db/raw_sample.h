#pragma once
// What an analyser delivers besides breaths: raw sensor samples (about 30 per
// second, KVX-1) and status events.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

struct RawSample {
  std::int64_t t_ms = 0;      // since the live clock of the recording
  std::int64_t dev_t_ms = 0;  // the analyser's own time stamp
  double o2_pct = 0;
  double co2_pct = 0;
  std::optional<double> rer;
  double dp_pa = 0;
  std::int64_t phase = 0;
  std::int64_t breath_n = 0;
};

struct AnalyserEventRow {
  std::int64_t t_ms = 0;  // 0 for the snapshot written when a recording begins
  std::string analyzer;
  std::string kind;
  std::optional<std::int64_t> code;
  std::string message;
};

// The insert of one raw sample: ?1 the session id, then t_ms, dev_t_ms,
// o2_pct, co2_pct, rer, dp_pa, phase, breath_n.
inline constexpr const char* kInsertRawSampleSql =
    "INSERT INTO session_raw_samples (session_id, t_ms, dev_t_ms, o2_pct, co2_pct, rer, dp_pa, phase, "
    "breath_n) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// Read a row of the respective SELECT. Throw ColumnError on a wrong storage class.
RawSample map_raw_sample_row(SQLite::Statement& row);
AnalyserEventRow map_analyser_event_row(SQLite::Statement& row);

// JSON text form of a raw sample: compact, 8 camelCase keys in field order.
void write_json(json::Writer& w, const RawSample& s);
// JSON text form of an analyser event, keys in field order; the time key
// stays "t_ms".
void write_json(json::Writer& w, const AnalyserEventRow& e);

}  // namespace ventalora::db
