/*
 * Turns rows of raw samples and analyser events into structs, and writes those structs as JSON
 * objects. Columns are taken by position, not by name, so a SELECT that feeds a mapper has to list
 * its columns in the mapper's index order.
 */
#include "db/raw_sample.h"

#include "db/columns.h"
#include "json/writer.h"

namespace ventalora::db {

RawSample map_raw_sample_row(SQLite::Statement& row) {
  RawSample s;
  s.t_ms = read_i64(row, 0);
  s.dev_t_ms = read_i64(row, 1);
  s.o2_pct = read_f64(row, 2);
  s.co2_pct = read_f64(row, 3);
  s.rer = read_opt_f64(row, 4);
  s.dp_pa = read_f64(row, 5);
  s.phase = read_i64(row, 6);
  s.breath_n = read_i64(row, 7);
  return s;
}

AnalyserEventRow map_analyser_event_row(SQLite::Statement& row) {
  AnalyserEventRow e;
  e.t_ms = read_i64(row, 0);
  e.analyzer = read_text(row, 1);
  e.kind = read_text(row, 2);
  // The one event column read as optional, so an event can be stored without a code and still be
  // mapped.
  e.code = read_opt_i64(row, 3);
  e.message = read_text(row, 4);
  return e;
}

void write_json(json::Writer& w, const RawSample& s) {
  w.begin_object()
      .member("tMs", s.t_ms)
      .member("devTMs", s.dev_t_ms)
      .member("o2Pct", s.o2_pct)
      .member("co2Pct", s.co2_pct)
      .member("rer", s.rer)
      .member("dpPa", s.dp_pa)
      .member("phase", s.phase)
      .member("breathN", s.breath_n)
      .end_object();
}

void write_json(json::Writer& w, const AnalyserEventRow& e) {
  w.begin_object()
      .member("t_ms", e.t_ms)
      .member("analyzer", e.analyzer)
      .member("kind", e.kind)
      .member("code", e.code)
      .member("message", e.message)
      .end_object();
}

}  // namespace ventalora::db
