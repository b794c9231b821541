#pragma once
// minisign signatures, as the update feed carries them.
//
// Public key: the base64 text of a minisign public-key file, whose second
// line is base64 of 42 bytes: "Ed", the 8-byte key id, the 32-byte Ed25519
// key. The base64 text of that line alone is accepted too.
//
// Signature: the base64 text of a minisign signature file:
//   untrusted comment: ...
//   base64 of 74 bytes: "Ed" (Ed25519 over the file) or "ED" (over the
//                       file's BLAKE2b-512 hash), the key id, 64 signature bytes
//   trusted comment: TEXT
//   base64 of 64 bytes: Ed25519 over the 64 signature bytes followed by TEXT
// Both signatures must hold and the key ids must match.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ventalora::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text);
std::expected<Signature, std::string> parse_signature(std::string_view base64_text);

// Checks `data` against the signature and key; a failure says why.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data);

// Incremental form for a file that arrives in pieces: the BLAKE2b-512 hash
// for a prehashed signature. A legacy ("Ed") signature needs the whole file
// at once; use verify() for it.
class PrehashVerifier {
 public:
  PrehashVerifier();
  void update(std::span<const std::uint8_t> piece);
  std::expected<void, std::string> finish(const PublicKey& key, const Signature& signature);

 private:
  alignas(64) std::array<std::uint8_t, 384> state_{};  // crypto_generichash_state
};

}  // namespace ventalora::update
