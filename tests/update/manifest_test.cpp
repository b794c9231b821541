/*
 * Feeds manifest texts to parse_manifest and newer_release and checks the release read from them
 * or the exact error. The feed rules passed along name the platform whose entry is wanted and say
 * whether a test feed's plain http loopback addresses are accepted. The address rule is also
 * tested directly, through is_allowed_download_url, under both sets of rules.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

namespace ventalora::update {
namespace {

const FeedRules kRules{"linux-x86_64", false};
const FeedRules kTestFeed{"linux-x86_64", true};

// Builds a manifest with one linux-x86_64 release. The arguments are pasted into the JSON
// unescaped, so they must hold no quotes or backslashes.
std::string manifest(std::string_view version, std::string_view url = "https://updates.example.org/v.bin") {
  return R"({"version":")" + std::string(version) + R"(","notes":"- faster start","pub_date":"2026-12-01T10:00:00Z",)" +
         R"("platforms":{"linux-x86_64":{"url":")" + std::string(url) + R"(","signature":"c2ln"}}})";
}

TEST(ManifestTest, ReadsTheRunningPlatformsRelease) {
  const auto r = parse_manifest(manifest("0.2.0"), kRules);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->version, "0.2.0");
  EXPECT_EQ(r->notes, "- faster start");
  EXPECT_EQ(r->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r->url, "https://updates.example.org/v.bin");
  // The signature comes back as the manifest's own text; parsing the manifest does not decode it.
  EXPECT_EQ(r->signature, "c2ln");
}

TEST(ManifestTest, NotesAndDateMayBeMissingOrNull) {
  const auto r = parse_manifest(
      R"({"version":"1.0.0","notes":null,"platforms":{"linux-x86_64":{"url":"https://h/f","signature":"s"}}})", kRules);
  ASSERT_TRUE(r.has_value()) << r.error();
  // A null and a missing field both end as an empty optional, unlike a field of the wrong type,
  // which is an error.
  EXPECT_FALSE(r->notes.has_value());
  EXPECT_FALSE(r->pub_date.has_value());
}

TEST(ManifestTest, RefusesBadManifestsWithAClearText) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The texts also pin the order of checks: in the case with "notes":5 and empty platforms, the
  // notes are reported and not the missing release.
  const Case cases[] = {
      {"<html>502 Bad Gateway</html>", "The update manifest is not valid JSON"},
      {"[1,2]", "The update manifest is not a JSON object"},
      {R"({"platforms":{}})", "The update manifest has no \"version\""},
      {R"({"version":"latest","platforms":{}})", "The update manifest's version \"latest\" is not a semantic version"},
      {R"({"version":"1.0.0"})", "The update manifest has no \"platforms\""},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/f","signature":"s"}}})",
       "The update manifest has no release for linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "The update manifest has no \"linux-x86_64\" \"url\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/f"}}})",
       "The update manifest has no \"linux-x86_64\" \"signature\""},
      {R"({"version":"1.0.0","notes":5,"platforms":{}})", "The update manifest's \"notes\" is not a text"},
      {manifest("1.0.0", "http://updates.example.org/v.bin"),
       "The update manifest's download address is not an https address: http://updates.example.org/v.bin"},
      {manifest("1.0.0", "http://127.0.0.1:8080/v.bin"),
       "The update manifest's download address is not an https address: http://127.0.0.1:8080/v.bin"},
  };
  for (const Case& c : cases) {
    const auto r = parse_manifest(c.text, kRules);
    // The assertion stops the test here because error() may only be read when there is no value.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(ManifestTest, DownloadAddressRule) {
  struct Case {
    const char* url;
    bool production;
    bool test_feed;
  };
  const Case cases[] = {
      {"https://updates.example.org/a.bin", true, true},
      {"https://updates.example.org:8443/a.bin?x=1", true, true},
      {"https://", false, false},
      {"https://:443/a", false, false},
      {"https://user@evil.example/a", false, false},
      {"https://updates.example.org/a b", false, false},
      {"https://updates.example.org/a\n", false, false},
      {"http://updates.example.org/a.bin", false, false},
      {"http://127.0.0.1:39123/a.bin", false, true},
      {"http://127.0.0.1/a.bin", false, true},
      {"http://127.0.0.1.evil.example/a.bin", false, false},
      {"http://127.0.0.1:80x/a.bin", false, false},
      {"http://localhost:8080/a.bin", false, false},
      {"file:///tmp/a.bin", false, false},
      {"ftp://updates.example.org/a.bin", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowed_download_url(c.url, kRules), c.production) << c.url;
    EXPECT_EQ(is_allowed_download_url(c.url, kTestFeed), c.test_feed) << c.url;
  }
}

TEST(ManifestTest, OnlyANewerVersionIsAnUpdate) {
  const auto newer = newer_release(manifest("0.1.1-alpha.20"), "0.1.1-alpha.19", kRules);
  ASSERT_TRUE(newer.has_value()) << newer.error();
  // The result has two layers: the outer one says whether the manifest could be read, the inner
  // one whether it holds a newer release.
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "0.1.1-alpha.20");

  // alpha.2 would sort after alpha.19 as text, but 2 is less than 19 as a number, so it is older.
  for (const char* same_or_older : {"0.1.1-alpha.19", "0.1.1-alpha.2", "0.1.0"}) {
    const auto r = newer_release(manifest(same_or_older), "0.1.1-alpha.19", kRules);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(r->has_value()) << same_or_older;
  }
  // An unreadable manifest is an error and must not pass for "no update".
  EXPECT_FALSE(newer_release("not json", "0.1.1-alpha.19", kRules).has_value());
}

}  // namespace
}  // namespace ventalora::update
