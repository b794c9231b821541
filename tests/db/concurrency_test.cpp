/*
 * Runs the store against a database file that others are writing to at the same time. In two tests
 * a raw connection holds the write lock for 200 ms, and a promise keeps the store from starting
 * before the lock is taken. In the third, three threads write through one shared store and the
 * rows are counted afterwards.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/support/sqlite_inspect.h"
#include "db/support/store_fixture.h"

namespace ventalora::db {
namespace {

class ConcurrencyTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before rows can be added to its database.
    StoreTest::SetUp();
    session = add_session(add_person("Ada").id);
  }
  Session session;
};

TEST_F(ConcurrencyTest, WriteWaitsForAnotherConnectionsLockToBeReleased) {
  std::promise<void> locked;
  std::thread holder([&] {
    auto db = testing::raw_connection(path);
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO session_readings (session_id, second) VALUES ('" + session.id + "', 1)");
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    db.exec("COMMIT");
  });
  locked.get_future().wait();

  // Reads are not held up by the open write transaction and do not see it.
  auto during = store.get_readings(session.id);
  ASSERT_TRUE(during.has_value()) << during.error();

  // The write finds the file locked and retries until the holder commits.
  auto written = store.insert_reading({.session_id = session.id, .second = 2});
  holder.join();
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(ok(store.get_readings(session.id)).size(), 2u);
}

TEST_F(ConcurrencyTest, RawSampleBatchWaitsForALockedFileToo) {
  std::promise<void> locked;
  std::thread holder([&] {
    auto db = testing::raw_connection(path);
    // Nothing is written under this lock, so it comes from IMMEDIATE alone. A plain BEGIN would
    // take no lock, and the test would pass without any waiting.
    db.exec("BEGIN IMMEDIATE");
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    db.exec("COMMIT");
  });
  locked.get_future().wait();
  auto written = store.insert_raw_samples(session.id, std::vector<RawSample>(30));
  // Joined before the ASSERT, which returns from the test on failure: destroying a thread that is
  // still joinable ends the whole program.
  holder.join();
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(count("session_raw_samples"), 30);
}

TEST_F(ConcurrencyTest, ConcurrentWritersLoseNothing) {
  constexpr int kReadingsPerThread = 150;
  constexpr int kBatches = 20;
  std::atomic<int> failures{0};
  std::vector<std::string> errors(3);
  // `thread` picks the slot in `errors`, so no two threads write the same string. `offset` keeps
  // the seconds apart: 0 to 149 for one thread, 10000 to 10149 for the other.
  auto readings = [&](int thread, int offset) {
    for (int i = 0; i < kReadingsPerThread; ++i) {
      auto r = store.insert_reading({.session_id = session.id, .second = offset + i});
      if (!r) {
        ++failures;
        errors[thread] = r.error();
      }
    }
  };
  std::thread a(readings, 0, 0);
  std::thread b(readings, 1, 10000);
  std::thread c([&] {
    for (int i = 0; i < kBatches; ++i) {
      auto r = store.insert_raw_samples(session.id, std::vector<RawSample>(30));
      auto e = store.insert_analyser_event(session.id,
                                           {.t_ms = i, .analyzer = "vo2master", .kind = "state",
                                            .message = "tick"});
      if (!r || !e) {
        ++failures;
        errors[2] = !r ? r.error() : e.error();
      }
    }
  });
  a.join();
  b.join();
  c.join();
  // The error slots have no lock of their own; they may be read here because all three threads
  // have been joined.
  EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1] << errors[2];

  auto stored = ok(store.get_readings(session.id));
  ASSERT_EQ(stored.size(), 2u * kReadingsPerThread);
  // Readings come back ordered by second, so however the writes interleaved, the first 150 are
  // from thread a and the next 150 from thread b.
  for (int i = 0; i < kReadingsPerThread; ++i) {
    EXPECT_EQ(stored[i].second, i);
    EXPECT_EQ(stored[kReadingsPerThread + i].second, 10000 + i);
  }
  // 20 batches of 30 samples make 600 rows, with one event for each batch.
  EXPECT_EQ(ok(store.get_raw_samples(session.id)).size(), 30u * kBatches);
  EXPECT_EQ(ok(store.get_analyzer_events(session.id)).size(), static_cast<size_t>(kBatches));
}

}  // namespace
}  // namespace ventalora::db
