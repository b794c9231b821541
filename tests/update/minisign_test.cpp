/*
 * Checks that an update's signature is accepted only for the exact file, key and trusted comment
 * it was made with. MinisignKey, the test signer, produces key and signature texts; the check
 * helper parses both and passes them to verify with the data. Comparing error texts shows which
 * stage refused.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "support/minisign_keys.h"

namespace ventalora::update {
namespace {

using testing::MinisignKey;

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the first failure in the order key, signature, verification, so an error about the
// signature implies that the key was parsed.
std::expected<void, std::string> check(const std::string& key_text, const std::string& sig_text, std::string_view data) {
  const auto key = parse_public_key(key_text);
  if (!key) return std::unexpected(key.error());
  const auto sig = parse_signature(sig_text);
  if (!sig) return std::unexpected(sig.error());
  return verify(*key, *sig, bytes(data));
}

TEST(MinisignTest, AcceptsBothSignatureForms) {
  const MinisignKey key;
  const std::string file = "#!/bin/sh\necho new release\n";
  // Both forms must verify through the same call: ED signs a hash of the file, Ed the file itself.
  for (bool prehashed : {true, false}) {
    const auto ok = check(key.public_key(), key.sign(file, prehashed), file);
    EXPECT_TRUE(ok.has_value()) << (prehashed ? "ED: " : "Ed: ") << ok.error();
  }
}

TEST(MinisignTest, RefusesAlteredFilesOtherKeysAndAlteredComments) {
  const MinisignKey key(0x42);
  // The argument sets the key id and not the key itself: these two share an id, yet one does not
  // verify the other's signatures.
  const MinisignKey same_id_other_key(0x42);
  const MinisignKey other_id(0x43);
  const std::string file = "release bytes";
  const std::string no_match = "The update's signature does not match the downloaded file";
  for (bool prehashed : {true, false}) {
    EXPECT_EQ(check(key.public_key(), key.sign(file, prehashed), "release byteZ").error(), no_match);
    EXPECT_EQ(check(key.public_key(), key.sign(file, prehashed), "release bytes and more").error(), no_match);
    EXPECT_EQ(check(same_id_other_key.public_key(), key.sign(file, prehashed), file).error(), no_match);
    // This signature would not verify under the other key either; expecting this text means the id
    // is compared first, giving the more useful message.
    EXPECT_EQ(check(other_id.public_key(), key.sign(file, prehashed), file).error(),
              "The update is signed with a different key than the one this build trusts");
  }

  // The trusted comment is covered by the global signature.
  const auto sig = parse_signature(key.sign(file));
  ASSERT_TRUE(sig.has_value());
  // Changing the parsed copy leaves the file's own signature valid, so only the check of the
  // global signature can fail.
  Signature altered = *sig;
  altered.trusted_comment += "x";
  EXPECT_EQ(verify(*parse_public_key(key.public_key()), altered, bytes(file)).error(),
            "The update's signature does not match: its trusted comment was altered");
}

TEST(MinisignTest, RefusesMalformedKeysAndSignatures) {
  const MinisignKey key;
  EXPECT_FALSE(parse_public_key("").has_value());
  EXPECT_FALSE(parse_public_key("not base64 !!").has_value());
  // The outer base64 is well formed, but the key line inside holds 3 bytes where a key needs 42.
  EXPECT_FALSE(parse_public_key(testing::base64("untrusted comment: x\nAAAA\n")).has_value());
  EXPECT_EQ(parse_public_key("%%%").error(), "The update signing key is not a minisign public key");

  const std::string sig = key.sign("x");
  EXPECT_FALSE(parse_signature("").has_value());
  EXPECT_FALSE(parse_signature(sig.substr(0, sig.size() / 2)).has_value());  // cut short
  EXPECT_FALSE(parse_signature(testing::base64("untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n")).has_value());
  EXPECT_EQ(parse_signature("@@").error(), "The update's signature is malformed: not base64 text");
}

TEST(MinisignTest, AcceptsTheBareKeyLine) {
  const MinisignKey key;
  // The key file's second line alone.
  const auto file = parse_public_key(key.public_key());
  ASSERT_TRUE(file.has_value());
  // The line is 2 bytes of algorithm, 8 of key id and 32 of key: 2 + 8 + 32 = 42, so the id starts
  // at 2 and the key at 10.
  std::array<std::uint8_t, 42> line{'E', 'd'};
  std::copy(file->key_id.begin(), file->key_id.end(), line.begin() + 2);
  std::copy(file->key.begin(), file->key.end(), line.begin() + 10);
  EXPECT_TRUE(check(testing::base64(line), key.sign("data"), "data").has_value());
}

}  // namespace
}  // namespace ventalora::update
