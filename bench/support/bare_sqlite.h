#pragma once
// The bare side of the store's pairs: SQLite's C interface in its best ordinary
// use. One connection, opened once with the store's settings (read-write,
// create, URI names, no mutex, extended result codes, busy time-out 5000 ms,
// foreign keys on, synchronous FULL; the file is in write-ahead-log mode), and
// every statement prepared once and reset after each use. Any failure aborts
// the program: a benchmark whose bare side fails measures nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "db/raw_sample.h"
#include "db/reading.h"

namespace ventalora::bench_support {

class BareSqlite {
 public:
  explicit BareSqlite(const std::string& path) {
    check(sqlite3_open_v2(path.c_str(), &db_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                          nullptr));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    check(sqlite3_exec(db_, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr));
    begin_ = prepare("BEGIN DEFERRED");
    commit_ = prepare("COMMIT");
    reading_ = prepare(db::kInsertReadingSql);
    raw_sample_ = prepare(db::kInsertRawSampleSql);
  }
  ~BareSqlite() {
    for (sqlite3_stmt* s : {begin_, commit_, reading_, raw_sample_}) sqlite3_finalize(s);
    for (sqlite3_stmt* s : queries_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  BareSqlite(const BareSqlite&) = delete;
  BareSqlite& operator=(const BareSqlite&) = delete;

  // A statement of the caller's, prepared once on this connection and
  // finalized with it; the caller binds, steps and resets it.
  sqlite3_stmt* query(const char* sql) {
    queries_.push_back(prepare(sql));
    return queries_.back();
  }

  // One reading, committed on its own (autocommit), as the store's insert.
  void insert_reading(const db::NewReading& r) {
    sqlite3_stmt* s = reading_;
    text(s, 1, r.session_id);
    sqlite3_bind_int(s, 2, r.second);
    opt(s, 3, r.breath_count);
    int i = 4;
    for (const auto* v : {&r.breath_duration_s, &r.oxygen_pct, &r.carbon_dioxide_pct, &r.breath_volume_ml,
                          &r.temperature_c, &r.humidity_pct, &r.ie_ratio, &r.ambient_temperature_c,
                          &r.ambient_humidity_pct, &r.ambient_pressure_hpa, &r.stpd_factor, &r.volume_stpd_ml,
                          &r.ve_stpd, &r.vo2_ml_min, &r.vco2_ml_min, &r.rer, &r.nrer, &r.fat_pct, &r.cho_pct,
                          &r.calories_per_min, &r.respiratory_rate})
      opt(s, i++, *v);
    opt(s, i++, r.heart_rate_bpm);
    opt(s, i++, r.power_watts);
    opt(s, i++, r.cadence_rpm);
    for (const auto* v : {&r.rer_raw, &r.fat_pct_raw, &r.cho_pct_raw, &r.vo2_ml_min_raw, &r.vco2_ml_min_raw,
                          &r.calories_per_min_raw, &r.respiratory_rate_raw, &r.ve_stpd_raw, &r.end_tidal_o2_pct,
                          &r.end_tidal_co2_pct, &r.device_rer})
      opt(s, i++, *v);
    run(s);
  }

  // All samples in one deferred transaction, as the store's batch insert.
  void insert_raw_samples(const std::string& session_id, const std::vector<db::RawSample>& samples) {
    run(begin_);
    sqlite3_stmt* s = raw_sample_;
    for (const auto& x : samples) {
      text(s, 1, session_id);
      sqlite3_bind_int64(s, 2, x.t_ms);
      sqlite3_bind_int64(s, 3, x.dev_t_ms);
      sqlite3_bind_double(s, 4, x.o2_pct);
      sqlite3_bind_double(s, 5, x.co2_pct);
      opt(s, 6, x.rer);
      sqlite3_bind_double(s, 7, x.dp_pa);
      sqlite3_bind_int64(s, 8, x.phase);
      sqlite3_bind_int64(s, 9, x.breath_n);
      run(s);
    }
    run(commit_);
  }

 private:
  void check(int rc) {
    if (rc == SQLITE_OK) return;
    std::fprintf(stderr, "bare sqlite3: %s\n", db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    std::abort();
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr));
    return s;
  }
  void run(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) check(sqlite3_reset(s));
    sqlite3_reset(s);
  }
  static void text(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  static void opt(sqlite3_stmt* s, int i, const std::optional<double>& v) {
    v ? sqlite3_bind_double(s, i, *v) : sqlite3_bind_null(s, i);
  }
  static void opt(sqlite3_stmt* s, int i, const std::optional<std::int32_t>& v) {
    v ? sqlite3_bind_int(s, i, *v) : sqlite3_bind_null(s, i);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* reading_ = nullptr;
  sqlite3_stmt* raw_sample_ = nullptr;
  std::vector<sqlite3_stmt*> queries_;
};

}  // namespace ventalora::bench_support
