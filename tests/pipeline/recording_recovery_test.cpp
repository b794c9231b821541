// Sessions left "active" are finished at start-up from what was stored.
#include "pipeline/recording_recovery.h"

#include <SQLiteCpp/Database.h>

#include "db/connection.h"
#include "log/log.h"
#include "pipeline/support/live_fixture.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

// Builds sessions with a known start and known readings, so the end time that recovery derives can
// be worked out by hand.
class RecordingRecovery : public LiveTest {
 protected:
  // The session is created through the store, then its start is overwritten by direct SQL.
  // Failures throw because ASSERT macros cannot be used in a function that returns a value.
  std::string session_started_at(const std::string& started_at) {
    auto session = store.create_session({.person_id = person_id, .name = "Ramp", .activity_type = "cycling"});
    if (!session) throw std::runtime_error(session.error());
    auto set = db::with_connection(db_path, [&](SQLite::Database& db) {
      SQLite::Statement q(db, "UPDATE sessions SET started_at = ?1 WHERE id = ?2");
      q.bind(1, started_at);
      q.bind(2, session->id);
      q.exec();
    });
    if (!set) throw std::runtime_error(set.error());
    return session->id;
  }
  void reading(const std::string& session, std::int32_t second) {
    ASSERT_TRUE(store.insert_reading({.session_id = session, .second = second}));
  }
};

TEST_F(RecordingRecovery, ActiveSessionsAreFinishedFromTheirReadings) {
  ventalora::testing::LogCapture log{log::kApp};
  const std::string crashed = session_started_at("2026-12-17 07:52:11");
  // The end is the start plus the highest stored second: 07:52:11 plus 95 s gives 07:53:46. The
  // breath count is the number of rows, here 3.
  for (std::int32_t second : {5, 10, 95}) reading(crashed, second);
  // Without readings there is nothing to add, so the session ends at its own start with a duration
  // of 0.
  const std::string empty = session_started_at("2026-12-16 23:59:30");
  const std::string done = session_started_at("2026-12-15 10:00:00");
  reading(done, 7);
  // Finished with 400 breaths although only one reading is stored, so a recount by mistake would
  // show.
  ASSERT_TRUE(store.finish_session(done, "completed", "2026-12-15T10:30:00+00:00", 1800, 400));

  auto finished = pipeline::finish_abandoned_recordings(db_path);
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(*finished, 2u);

  const db::Session a = *store.get_session(crashed).value();
  EXPECT_EQ(a.status, "completed");
  EXPECT_EQ(a.total_breaths, 3);
  EXPECT_EQ(a.duration_seconds, 95);
  EXPECT_EQ(a.ended_at, "2026-12-17T07:53:46+00:00");
  const db::Session b = *store.get_session(empty).value();
  EXPECT_EQ(b.status, "completed");
  EXPECT_EQ(b.total_breaths, 0);
  EXPECT_EQ(b.duration_seconds, 0);
  EXPECT_EQ(b.ended_at, "2026-12-16T23:59:30+00:00");
  const db::Session c = *store.get_session(done).value();  // untouched
  EXPECT_EQ(c.total_breaths, 400);
  EXPECT_EQ(c.ended_at, "2026-12-15T10:30:00+00:00");

  // The empty session was created second but is logged first, as its start is the earlier one.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Session " + empty + " was left active; finished with its 0 stored breaths (0 s)",
                             "Session " + crashed + " was left active; finished with its 3 stored breaths (95 s)",
                         }));
  // The first run left no session active, so running recovery again is harmless and returns 0.
  EXPECT_EQ(pipeline::finish_abandoned_recordings(db_path), 0u);  // nothing left to do
}

}  // namespace
}  // namespace ventalora::test
