// A recording that cannot be stored says so, and stays finishable.
#include "pipeline/store_failures.h"

#include <fstream>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "pipeline/breath_loop.h"
#include "pipeline/recording_control.h"
#include "pipeline/support/live_fixture.h"

namespace ventalora::test {
namespace {

using pipeline::BreathOutcome;

// Makes real SQLite writes fail and checks what the page is told and what state the recording is
// left in.
class StoreFailure : public LiveTest {
 protected:
  void exec(const std::string& sql) {
    auto done = db::with_connection(db_path, [&](SQLite::Database& db) { db.exec(sql); });
    ASSERT_TRUE(done) << done.error();
  }

  // Runs one breath to its end without the breath loop. Each call has its own smoother, so no
  // smoothing state passes from one breath to the next.
  BreathOutcome breath(std::uint32_t n) {
    calc::BreathSmoother smoother;
    auto done = loop.start(pipeline::process_breath(ctx, smoother, resting_breath(n)));
    EXPECT_TRUE(loop.settle(done));
    return done.get();
  }

  // Payloads are parsed so that tests can compare fields instead of exact text.
  std::vector<nlohmann::json> told() {
    std::vector<nlohmann::json> out;
    for (const auto& e : events->named("recording-store-failed")) out.push_back(nlohmann::json::parse(e.payload));
    return out;
  }

  pipeline::BreathLoopContext ctx{events, target, calc::MetabolicModel::Calibre, pipeline::make_latest_values()};
};

// What has been told is remembered per recording: the same text is news again for s-2, while a
// repeat within s-1 is dropped.
TEST(StoreFailures, EachDistinctErrorOfARecordingIsToldOnce) {
  auto events = std::make_shared<RecordedEvents>();
  pipeline::StoreFailures failures;
  failures.report(events, "s-1", "database or disk is full");
  failures.report(events, "s-1", "database or disk is full");
  failures.report(events, "s-1", "disk I/O error");
  failures.report(events, "s-2", "database or disk is full");  // a new recording is told again
  failures.report(nullptr, "s-2", "no page");                   // without a page: nothing, no fault
  EXPECT_EQ(events->all(), (std::vector<Event>{
                               {"recording-store-failed", R"({"sessionId":"s-1","error":"database or disk is full"})"},
                               {"recording-store-failed", R"({"sessionId":"s-1","error":"disk I/O error"})"},
                               {"recording-store-failed", R"({"sessionId":"s-2","error":"database or disk is full"})"},
                           }));
  // An error text that changes on every failure cannot flood the page.
  for (int i = 0; i < 100; ++i) failures.report(events, "s-3", "error " + std::to_string(i));
  // The three earlier events plus the cap: of the 100 different texts for s-3 only the first
  // kMaxTold go out. The events told for s-1 and s-2 do not use up that allowance.
  EXPECT_EQ(events->count("recording-store-failed"), 3 + pipeline::StoreFailures::kMaxTold);
}

TEST(StoreFailures, StoringAgainIsToldOnceEveryFailingKindStoresAndAFreshOutageIsToldAgain) {
  using pipeline::StoreKind;
  auto events = std::make_shared<RecordedEvents>();
  pipeline::StoreFailures failures;
  failures.stored(events, "s-1", StoreKind::readings);  // nothing failed: nothing to tell
  failures.report(events, "s-1", "database or disk is full", StoreKind::readings);
  // Same text, other kind: no second event, but the raw samples are now also marked as failing and
  // hold back the recovery.
  failures.report(events, "s-1", "database or disk is full", StoreKind::raw_samples);
  failures.stored(events, "s-1", StoreKind::readings);     // raw samples still fail
  failures.stored(events, "s-1", StoreKind::raw_samples);  // all stored again
  failures.stored(events, "s-1", StoreKind::raw_samples);
  // The recovery also forgot the told errors, so the same text is sent again. Without that the
  // page would miss the second outage.
  failures.report(events, "s-1", "database or disk is full", StoreKind::readings);  // a new outage
  failures.stored(events, "s-2", StoreKind::readings);  // another recording's store says nothing of s-1
  failures.stored(events, "s-1", StoreKind::readings);
  const std::string failed = R"({"sessionId":"s-1","error":"database or disk is full"})";
  const std::string recovered = R"({"sessionId":"s-1"})";
  EXPECT_EQ(events->all(), (std::vector<Event>{
                               {"recording-store-failed", failed},
                               {"recording-store-recovered", recovered},
                               {"recording-store-failed", failed},
                               {"recording-store-recovered", recovered},
                           }));
}

TEST_F(StoreFailure, BreathsThatCannotBeStoredAreShownAndThePageIsToldOnce) {
  const std::string session = start_recording_by_hand();
  // The trigger aborts each insert with a chosen text, so the failure passes through SQLite and
  // the store just as a real one would.
  exec("CREATE TRIGGER full BEFORE INSERT ON session_readings BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  EXPECT_EQ(breath(1), BreathOutcome::store_failed);
  EXPECT_EQ(breath(2), BreathOutcome::store_failed);
  // A failed store does not hold back the display: both breaths still reach the page.
  EXPECT_EQ(events->count("breath-data"), 2u);
  EXPECT_EQ(told(), (std::vector<nlohmann::json>{{{"sessionId", session}, {"error", "database or disk is full"}}}));

  exec("DROP TRIGGER full");
  EXPECT_EQ(breath(3), BreathOutcome::stored);
  // Only the third breath is there. The two that failed are not kept for a later try.
  EXPECT_EQ(count("session_readings", session), 1);
  // Storing works again: the page is told once, so it stops showing the failure.
  EXPECT_EQ(events->named("recording-store-recovered").size(), 1u);
  EXPECT_EQ(breath(4), BreathOutcome::stored);
  EXPECT_EQ(events->named("recording-store-recovered").size(), 1u);
}

TEST_F(StoreFailure, ADamagedReadingsTableIsToldWithTheDatabasesText) {
  const std::string session = start_recording_by_hand();
  EXPECT_EQ(breath(1), BreathOutcome::stored);
  // Overwrite the readings table's first page with rubbish.
  int page = 0;
  int page_size = 0;
  {
    auto read = db::with_connection(db_path, [&](SQLite::Database& db) {
      // Moves the write-ahead log into the database file and empties it. Otherwise the newest copy
      // of the page could sit in the log and the damage below would go unread.
      db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
      page = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'session_readings'").getInt();
      page_size = db.execAndGet("PRAGMA page_size").getInt();
    });
    ASSERT_TRUE(read) << read.error();
  }
  {
    std::fstream file(db_path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 5 with 4096-byte pages begins at byte 16384.
    file.seekp(static_cast<std::streamoff>(page - 1) * page_size);
    const std::string rubbish(static_cast<std::size_t>(page_size), '\x5A');
    file.write(rubbish.data(), static_cast<std::streamsize>(rubbish.size()));
  }
  EXPECT_EQ(breath(2), BreathOutcome::store_failed);
  const auto failures = told();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["sessionId"], session);
  // SQLite's own message for a corrupt file contains this word, which shows that the database's
  // text reaches the page.
  EXPECT_NE(failures[0]["error"].get<std::string>().find("malformed"), std::string::npos) << failures[0];
}

TEST_F(StoreFailure, AStopThatCannotFinishTheSessionKeepsItForTheNextStop) {
  const std::string session = start_recording_by_hand();
  EXPECT_EQ(breath(1), BreathOutcome::stored);
  EXPECT_EQ(breath(2), BreathOutcome::stored);
  clock->advance(std::chrono::seconds(42));
  // Blocks every update of a session row, so the stop can end the recording but cannot mark the
  // session as completed.
  exec("CREATE TRIGGER stuck BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");

  auto failed = run(pipeline::stop_live(state, events));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to update session: disk I/O error");
  // The id stays in place after the failure, as the next stop needs it to find the session. The
  // recording flag is already off, so no more breaths are recorded meanwhile.
  EXPECT_EQ(*target.current_session_id->lock_blocking(), session);
  EXPECT_FALSE(target.recording->load());
  // Still failing: still attached, never reported as done.
  EXPECT_FALSE(run(pipeline::stop_live(state, events)));
  EXPECT_EQ(store.get_session(session).value()->status, "active");

  // With the trigger gone the same call succeeds, with no restart of the recording in between.
  exec("DROP TRIGGER stuck");
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));
  const db::Session row = *store.get_session(session).value();
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.total_breaths, 2);
  // The clock moved 42 s before the first stop and not since, and the failed attempts did not lose
  // the start time.
  EXPECT_EQ(row.duration_seconds, 42);
  // Only a successful finish detaches the session and unsets the live clock.
  EXPECT_FALSE(target.current_session_id->lock_blocking()->has_value());
  EXPECT_FALSE(target.live_clock->lock_blocking()->has_value());
}

}  // namespace
}  // namespace ventalora::test
