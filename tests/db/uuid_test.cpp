/*
 * Checks the UUID text builder with fixed bytes, where the result is known exactly, and then the
 * random generator by format and by distinctness over 1000 ids.
 */
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "db/columns.h"
#include "db/uuid.h"

namespace ventalora::db {
namespace {

TEST(Uuid, VersionAndVariantBitsAreSetOverTheRandomBytes) {
  EXPECT_EQ(uuid_v4_text({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                          0xff, 0xff, 0xff, 0xff}),
            "ffffffff-ffff-4fff-bfff-ffffffffffff");
  // Only bytes 6 and 8 change: 0x66 becomes 46 and 0x08 becomes 88. The last byte, 0x0f, shows
  // that a leading zero is kept.
  EXPECT_EQ(uuid_v4_text({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08, 0x99, 0xaa, 0xbb,
                          0xcc, 0xdd, 0xee, 0x0f}),
            "00112233-4455-4677-8899-aabbccddee0f");
}

TEST(Uuid, NewIdsAreDistinctVersion4Texts) {
  const std::regex re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(std::regex_match(id, re)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace ventalora::db
