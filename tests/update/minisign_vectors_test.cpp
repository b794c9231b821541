// Signatures made by minisign 0.11 itself (Debian's package), kept as files
// in data/minisign: the key pair (test.pub, and test.key without a password),
// release.bin, its prehashed signature (release.bin.minisig, minisign's
// default) and its legacy one (release.bin.legacy.minisig, made with -l).
// The other signature tests sign with our own test signer, which follows our
// reading of the format; these files hold the tool's reading.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "support/minisign_keys.h"
#include "update/minisign.h"

namespace ventalora::update {
namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(std::string(VENTALORA_TEST_DATA_DIR) + "/minisign/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The files as the update feed and the build carry them: base64 of the whole file.
PublicKey tool_key() {
  const auto key = parse_public_key(testing::base64(read_file("test.pub")));
  EXPECT_TRUE(key.has_value()) << key.error();
  return key.value_or(PublicKey{});
}

Signature tool_signature(const std::string& name) {
  const auto sig = parse_signature(testing::base64(read_file(name)));
  EXPECT_TRUE(sig.has_value()) << sig.error();
  return sig.value_or(Signature{});
}

TEST(MinisignVectorsTest, ReadsTheToolsKeyIdInItsByteOrder) {
  // minisign prints the key id as a hexadecimal number of its 8 bytes read
  // little-endian: "minisign public key BA1A1BC73451F7B3".
  const std::array<std::uint8_t, 8> id{0xb3, 0xf7, 0x51, 0x34, 0xc7, 0x1b, 0x1a, 0xba};
  EXPECT_EQ(tool_key().key_id, id);
  EXPECT_EQ(tool_signature("release.bin.minisig").key_id, id);
  EXPECT_EQ(tool_signature("release.bin.legacy.minisig").key_id, id);
}

TEST(MinisignVectorsTest, VerifiesBothFormsOfTheToolsSignature) {
  const std::string file = read_file("release.bin");
  const struct {
    const char* name;
    bool prehashed;
    const char* trusted;
  } cases[] = {
      {"release.bin.minisig", true, "ventalora test release"},
      {"release.bin.legacy.minisig", false, "ventalora test release, legacy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Signature sig = tool_signature(c.name);
    EXPECT_EQ(sig.prehashed, c.prehashed);
    EXPECT_EQ(sig.trusted_comment, c.trusted);
    const auto ok = verify(tool_key(), sig, bytes(file));
    EXPECT_TRUE(ok.has_value()) << ok.error();
  }
}

TEST(MinisignVectorsTest, VerifiesThePrehashedSignatureOverAFileArrivingInPieces) {
  const std::string file = read_file("release.bin");
  PrehashVerifier verifier;
  for (std::size_t at = 0; at < file.size(); at += 7) verifier.update(bytes(file).subspan(at, std::min<std::size_t>(7, file.size() - at)));
  const auto ok = verifier.finish(tool_key(), tool_signature("release.bin.minisig"));
  EXPECT_TRUE(ok.has_value()) << ok.error();
}

TEST(MinisignVectorsTest, RefusesTheToolsSignaturesOverAnAlteredFileOrComment) {
  std::string file = read_file("release.bin");
  file.back() ^= 1;
  for (const char* name : {"release.bin.minisig", "release.bin.legacy.minisig"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(verify(tool_key(), tool_signature(name), bytes(file)).error(),
              "The update's signature does not match the downloaded file");
    Signature altered = tool_signature(name);
    altered.trusted_comment = "ventalora test release, altered";
    EXPECT_EQ(verify(tool_key(), altered, bytes(read_file("release.bin"))).error(),
              "The update's signature does not match: its trusted comment was altered");
  }
}

TEST(MinisignVectorsTest, RefusesTheToolsSignatureUnderAnotherKey) {
  // Our own signer's key has another id: the tool's signature names its key.
  const testing::MinisignKey ours;
  const auto key = parse_public_key(ours.public_key());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(verify(*key, tool_signature("release.bin.minisig"), bytes(read_file("release.bin"))).error(),
            "The update is signed with a different key than the one this build trusts");
}

}  // namespace
}  // namespace ventalora::update
