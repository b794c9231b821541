/*
 * Closes sessions still marked active by deriving their totals from the stored readings. For each
 * one it takes the reading count and the last reading's second, adds that second to the stored
 * start for an end time, and writes the result in one finishing call. Failing to list the sessions
 * ends the pass with an error, while a failure inside one session only skips that one.
 */
#include "pipeline/recording_recovery.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "db/store.h"
#include "json/time_text.h"
#include "log/log.h"

namespace ventalora::pipeline {

namespace {

// A stored start time, "YYYY-MM-DD HH:MM:SS" in UTC (as the database writes
// it); none for any other text.
std::optional<std::chrono::system_clock::time_point> stored_utc(const std::string& text) {
  std::tm t{};
  char tail = 0;
  // The last %c catches trailing text: a time ending in "10:20:30" gives six conversions and
  // passes, "10:20:30Z" gives seven and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &tail) != 6) {
    return std::nullopt;
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const std::time_t seconds = timegm(&t);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace

std::expected<std::size_t, std::string> finish_abandoned_recordings(const std::string& db_path) {
  auto logger = log::get(log::kApp);
  const db::Store store{db_path};
  auto active = store.active_sessions();
  if (!active) return std::unexpected(std::move(active.error()));
  std::size_t finished = 0;
  for (const db::Session& session : *active) {
    auto total = store.count_readings(session.id);
    if (!total) {
      logger->error("Could not finish session {} left active: {}", session.id, total.error());
      continue;
    }
    auto last = store.last_reading_second(session.id);
    if (!last) {
      logger->error("Could not finish session {} left active: {}", session.id, last.error());
      continue;
    }
    const std::int32_t duration = last->value_or(0);
    // An unreadable start leaves the end time empty but the session is still finished; a start of
    // 10:00:00 with 90 s ends at 10:01:30.
    const auto started = stored_utc(session.started_at);
    const auto ended_at = started ? std::optional(json::rfc3339_utc(*started + std::chrono::seconds(duration)))
                                  : std::nullopt;
    if (auto done = store.finish_session(session.id, "completed", ended_at, duration, *total); !done) {
      logger->error("Could not finish session {} left active: {}", session.id, done.error());
      continue;
    }
    logger->warn("Session {} was left active; finished with its {} stored breaths ({} s)", session.id, *total,
                 duration);
    ++finished;
  }
  return finished;
}

}  // namespace ventalora::pipeline
