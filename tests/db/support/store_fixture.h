#pragma once
// A migrated database in a fresh temporary folder, with shortcuts for the rows
// most tests need.
#include <string>

#include <gtest/gtest.h>

#include "db/store.h"
#include "support/temp_dir.h"

namespace ventalora::db::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Unwraps a store result, failing the test with its error text.
  template <class T>
  static T ok(std::expected<T, std::string> r) {
    EXPECT_TRUE(r.has_value()) << r.error();
    if (!r.has_value()) throw std::runtime_error(r.error());
    return std::move(*r);
  }
  static void ok(std::expected<void, std::string> r) {
    EXPECT_TRUE(r.has_value()) << r.error();
    if (!r.has_value()) throw std::runtime_error(r.error());
  }

  Person add_person(const std::string& name);
  Session add_session(const std::string& person_id, const std::string& name = "Ramp");
  // Runs SQL on a plain connection (for rows the store would never write).
  void exec(const std::string& sql);
  // Number of rows of `table` matching the SQL condition `where`.
  int count(const std::string& table, const std::string& where = "1");

  ventalora::testing::TempDir dir;
  std::string path = dir.file("ventalora.db");
  Store store{path};
};

}  // namespace ventalora::db::testing
