/*
 * Stores raw samples and analyser events for one session and reads them back, as whole lists or
 * one by one through a visitor. The tests fix the order of reading, the all-or-nothing storing of
 * a batch, the error texts and the JSON form. Inserting for an unknown session fails on the
 * foreign key, whereas reading its samples gives an empty list. The last test needs only a sample
 * in memory and the JSON writer.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/support/store_fixture.h"
#include "json/writer.h"

namespace ventalora::db {
namespace {

// Every test on this fixture starts with one person who has one session and no samples, so row
// counts can be compared with plain numbers.
class RawSampleStoreTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because adding the person and the session already uses the
    // store.
    StoreTest::SetUp();
    session = add_session(add_person("Ada").id);
  }
  Session session;
};

// Makes n samples 33 ms apart, with the device clock 100000 ms ahead of t_ms. For batch(5, 40) the
// second sample has t_ms 73 and dev_t_ms 100073. The ratio rer is missing on even positions and
// 0.85 on odd ones, and phase runs 0, 1, 2 and round again.
std::vector<RawSample> batch(int n, std::int64_t first_t_ms = 0) {
  std::vector<RawSample> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({.t_ms = first_t_ms + i * 33,
                   .dev_t_ms = 100000 + first_t_ms + i * 33,
                   .o2_pct = 20.5 - i * 0.01,
                   .co2_pct = 0.5 + i * 0.01,
                   .rer = i % 2 ? std::optional<double>(0.85) : std::nullopt,
                   .dp_pa = -12.5 + i,
                   .phase = i % 3,
                   .breath_n = 7});
  }
  return out;
}

TEST_F(RawSampleStoreTest, BatchOfThirtyIsStoredAndReadBackUnchanged) {
  auto samples = batch(30);
  ok(store.insert_raw_samples(session.id, samples));
  auto got = ok(store.get_raw_samples(session.id));
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(json::to_text(got), json::to_text(samples));
  // The comparison above would pass if both sides used a wrong key, so the first sample is also
  // compared with fixed text.
  EXPECT_EQ(json::to_text(got[0]),
            "{\"tMs\":0,\"devTMs\":100000,\"o2Pct\":20.5,\"co2Pct\":0.5,\"rer\":null,"
            "\"dpPa\":-12.5,\"phase\":0,\"breathN\":7}");
  // The even positions 0 to 28 have no rer: 15 of the 30.
  EXPECT_EQ(count("session_raw_samples", "rer IS NULL"), 15);
}

TEST_F(RawSampleStoreTest, FailingSampleLeavesNoneOfItsBatch) {
  // These three rows are the baseline that both failed batches below must leave untouched.
  ok(store.insert_raw_samples(session.id, batch(3)));
  auto r = store.insert_raw_samples("missing", batch(30));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");

  // A NaN binds as NULL, which the NOT NULL column refuses part-way through the batch.
  auto samples = batch(30, 5000);
  // Samples 0 to 16 are valid and come before the bad one, so they have to be rolled back with it.
  samples[17].o2_pct = std::numeric_limits<double>::quiet_NaN();
  auto nan = store.insert_raw_samples(session.id, samples);
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error(), "NOT NULL constraint failed: session_raw_samples.o2_pct");

  // Still the first three rows; without the rollback there would be 20.
  EXPECT_EQ(count("session_raw_samples"), 3);
}

TEST_F(RawSampleStoreTest, EmptyBatchSucceedsAndStoresNothing) {
  // A batch without samples is a success, not an error.
  ok(store.insert_raw_samples(session.id, {}));
  EXPECT_TRUE(ok(store.get_raw_samples(session.id)).empty());
  EXPECT_EQ(json::to_text(ok(store.get_raw_samples("missing"))), "[]");
}

TEST_F(RawSampleStoreTest, OrderedByDeviceTimeThenInsertion) {
  ok(store.insert_raw_samples(session.id, {RawSample{.t_ms = 1, .dev_t_ms = 30},
                                           RawSample{.t_ms = 2, .dev_t_ms = 10},
                                           RawSample{.t_ms = 3, .dev_t_ms = 20}}));
  ok(store.insert_raw_samples(session.id, {RawSample{.t_ms = 0, .dev_t_ms = 20},
                                           RawSample{.t_ms = 9, .dev_t_ms = 5}}));
  std::vector<std::int64_t> t;
  for (const auto& s : ok(store.get_raw_samples(session.id))) t.push_back(s.t_ms);
  // The device times 5, 10, 20, 20, 30 belong to t_ms 9, 2, 3, 0, 1. The two samples at 20 keep
  // the order in which they were stored, 3 before 0, which also shows that t_ms does not break the
  // tie, even across two batches.
  EXPECT_EQ(t, (std::vector<std::int64_t>{9, 2, 3, 0, 1}));
}

// Read one by one for the exports: the order of get_raw_samples, a visitor
// that answers false stops the read, and samples a recording stores from
// another thread while the read is under way are not part of it.
TEST_F(RawSampleStoreTest, EachSampleInOrderUntilTheVisitorStops) {
  ok(store.insert_raw_samples(session.id, {RawSample{.t_ms = 1, .dev_t_ms = 30},
                                           RawSample{.t_ms = 2, .dev_t_ms = 10},
                                           RawSample{.t_ms = 3, .dev_t_ms = 20}}));
  std::vector<std::int64_t> seen;
  ok(store.each_raw_sample(session.id, [&](const RawSample& s) {
    // True on the first visit only, so the batch is stored once.
    if (seen.empty()) {
      // The write has to finish while the read is still open, as the visitor waits for the thread;
      // a read that blocked writers would fail here. The new samples have device times from 100040
      // on, after the 30 of the last old one, so they would turn up at the end of the read if it
      // could see them.
      std::thread recorder([&] { ok(store.insert_raw_samples(session.id, batch(5, 40))); });
      recorder.join();
    }
    seen.push_back(s.t_ms);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3, 1}));
  // The five samples were stored although the read did not show them: 3 + 5 = 8.
  EXPECT_EQ(count("session_raw_samples"), 8);

  seen.clear();
  ok(store.each_raw_sample(session.id, [&](const RawSample& s) {
    seen.push_back(s.t_ms);
    // Answers true after the first sample and false after the second. The sample that stops the
    // read has still been delivered, and stopping early counts as success.
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3}));

  // With the table gone, the read has to report the error and not pass for a session without
  // samples.
  exec("DROP TABLE session_raw_samples");
  auto broken = store.each_raw_sample(session.id, [](const RawSample&) { return true; });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "no such table: session_raw_samples");
}

TEST_F(RawSampleStoreTest, EventsOrderedByTimeThenInsertion) {
  ok(store.insert_analyser_event(session.id, {.t_ms = 500, .analyzer = "vo2master",
                                              .kind = "state", .code = 3, .message = "b"}));
  ok(store.insert_analyser_event(session.id, {.t_ms = 100, .analyzer = "vo2master",
                                              .kind = "state", .code = 2, .message = "a"}));
  ok(store.insert_analyser_event(session.id, {.t_ms = 500, .analyzer = "vo2master",
                                              .kind = "state", .message = "c"}));
  ok(store.insert_analyser_event(session.id, {.t_ms = 0, .analyzer = "vo2master",
                                              .kind = "snapshot", .message = "{}"}));
  std::vector<std::string> got;
  for (const auto& e : ok(store.get_analyzer_events(session.id))) got.push_back(e.message);
  // The events b and c share t_ms 500 and stay in the order they were stored; the event at 0 comes
  // first although it was stored last.
  EXPECT_EQ(got, (std::vector<std::string>{"{}", "a", "b", "c"}));

  auto events = ok(store.get_analyzer_events(session.id));
  // The event without a code gets null, and the time key is t_ms here, unlike tMs for samples.
  EXPECT_EQ(json::to_text(events[3], json::Style::compact, json::KeyOrder::sorted),
            "{\"analyzer\":\"vo2master\",\"code\":null,\"kind\":\"state\",\"message\":\"c\","
            "\"t_ms\":500}");
  EXPECT_EQ(events[1].code, 2);
}

TEST_F(RawSampleStoreTest, EventForUnknownSessionStoresNothing) {
  auto r = store.insert_analyser_event("missing", {.analyzer = "vo2master", .kind = "k",
                                                   .message = "m"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("session_analyzer_events"), 0);
}

TEST_F(RawSampleStoreTest, IntegerInFloatColumnReadsAsFloatButRealInIntegerFails) {
  ok(store.insert_raw_samples(session.id, {RawSample{.o2_pct = 20.0}}));
  exec("UPDATE session_raw_samples SET o2_pct = 21");
  EXPECT_EQ(ok(store.get_raw_samples(session.id)).at(0).o2_pct, 21.0);
  // A fraction in an integer column is an error and is not cut down to 1. Index 6 is the place of
  // phase among the columns read, counted from zero.
  exec("UPDATE session_raw_samples SET phase = 1.5");
  auto r = store.get_raw_samples(session.id);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Invalid column type Real at index: 6, name: phase");
}

TEST(RawSampleJson, ExportFormKeysInByteOrder) {
  // Phase and breath_n are left out and show as 0, while rer, being optional, shows as null.
  RawSample s{.t_ms = 5, .dev_t_ms = 6, .o2_pct = 20.0, .co2_pct = 1.0, .dp_pa = 0.0};
  EXPECT_EQ(json::to_text(s, json::Style::compact, json::KeyOrder::sorted),
            "{\"breathN\":0,\"co2Pct\":1.0,\"devTMs\":6,\"dpPa\":0.0,\"o2Pct\":20.0,\"phase\":0,"
            "\"rer\":null,\"tMs\":5}");
}

}  // namespace
}  // namespace ventalora::db
