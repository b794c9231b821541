/*
 * Checks the text values that the store keeps by key in the app_state table, one at a time and in
 * groups. The tests tell three outcomes of a read apart: a value, no value and an error. A grouped
 * read gives each key its own outcome, while a grouped write succeeds or fails as a whole.
 */
#include <gtest/gtest.h>

#include "db/support/store_fixture.h"

namespace ventalora::db {
namespace {

using AppStateTest = testing::StoreTest;

TEST_F(AppStateTest, KeyNeverWrittenIsAbsent) {
  EXPECT_FALSE(ok(store.get_app_state("vo2master.venturi")).has_value());
}

TEST_F(AppStateTest, SecondWriteReplacesTheValueInOneRow) {
  ok(store.set_app_state("vo2master.venturi", "small"));
  ok(store.set_app_state("vo2master.mask", "petite"));
  ok(store.set_app_state("vo2master.venturi", "extra_large"));
  EXPECT_EQ(ok(store.get_app_state("vo2master.venturi")), "extra_large");
  EXPECT_EQ(ok(store.get_app_state("vo2master.mask")), "petite");
  // Three writes over two keys leave two rows, so a repeated key updates its row.
  EXPECT_EQ(count("app_state"), 2);
}

TEST_F(AppStateTest, EmptyTextStaysAnEmptyText) {
  ok(store.set_app_state("k", ""));
  auto v = ok(store.get_app_state("k"));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, "");
}

TEST_F(AppStateTest, NullValueIsAbsentAndBlobFails) {
  exec("INSERT INTO app_state (key, value) VALUES ('n', NULL), ('b', x'0102')");
  EXPECT_FALSE(ok(store.get_app_state("n")).has_value());
  auto b = store.get_app_state("b");
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error(), "Invalid column type Blob at index: 0, name: value");
}

TEST_F(AppStateTest, SeveralValuesAreWrittenTogetherOrNotAtAll) {
  ok(store.set_app_states({{"vo2master.venturi", "small"}, {"vo2master.mask", "petite"}}));
  exec("INSERT INTO app_state (key, value) VALUES ('blob', x'0102')");
  // Answers follow the order of the keys asked for, and the blob fails only its own entry.
  const auto read = ok(store.get_app_states({"vo2master.mask", "absent", "blob", "vo2master.venturi"}));
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0], "petite");
  EXPECT_EQ(read[1], std::nullopt);
  EXPECT_EQ(read[2].error(), "Invalid column type Blob at index: 0, name: value");
  EXPECT_EQ(read[3], "small");

  // The trigger refuses only an update of the mask row. The venturi value is listed before it, so
  // reading "small" afterwards shows that no part of the group was kept. It fires on UPDATE, so
  // the write has to update the existing row; deleting and inserting it again would pass the
  // trigger by.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON app_state WHEN NEW.key = 'vo2master.mask' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = store.set_app_states({{"vo2master.venturi", "resting"}, {"vo2master.mask", "large"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "refused");
  EXPECT_EQ(ok(store.get_app_state("vo2master.venturi")), "small");
  EXPECT_EQ(ok(store.get_app_state("vo2master.mask")), "petite");
  // The connection that failed is usable again for the next change.
  exec("DROP TRIGGER refuse");
  ok(store.set_app_states({{"vo2master.venturi", "resting"}, {"vo2master.mask", "large"}}));
  EXPECT_EQ(ok(store.get_app_state("vo2master.mask")), "large");
}

}  // namespace
}  // namespace ventalora::db
