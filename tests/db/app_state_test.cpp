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

}  // namespace
}  // namespace ventalora::db
