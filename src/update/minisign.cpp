/*
 * Parses minisign keys and signatures and checks data against them with libsodium. Both parsers
 * take a base64 layer off the whole text, split the result into lines and decode the lines they
 * need. verify checks a legacy signature over the data itself and sends a prehashed one through
 * PrehashVerifier; both ways run check_key before the main signature and check_global after it. A
 * PrehashVerifier takes its update calls in file order and then one finish.
 */
#include "update/minisign.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <sodium.h>

namespace ventalora::update {

namespace {

// The header keeps the hash state as 384 raw bytes without including sodium.h. The build stops
// here if the library's state is larger, since the casts below would then write past the array.
static_assert(sizeof(crypto_generichash_state) <= 384);

// sodium_init gives 0 at first, 1 when it has already run and -1 on failure, so both 0 and 1 count
// as ready. The static makes it run once, even with several threads.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// An empty result stands for failure, and empty text gives the same, so callers need only one
// test.
std::vector<std::uint8_t> from_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 cover a partial last group: 10 characters
  // give room for 2 * 3 + 3 = 9 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // When end is passed, libsodium stops at a foreign character without calling it an error, so
  // comparing end with the end of the text is what refuses trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return {};
  }
  out.resize(length);
  return out;
}

// The lines are views into text, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

constexpr std::string_view kTrusted = "trusted comment: ";

std::expected<void, std::string> check_global(const PublicKey& key, const Signature& s) {
  std::vector<std::uint8_t> signed_part(s.signature.begin(), s.signature.end());
  signed_part.insert(signed_part.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  if (crypto_sign_verify_detached(s.global_signature.data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("The update's signature does not match: its trusted comment was altered");
  }
  return {};
}

std::expected<void, std::string> check_key(const PublicKey& key, const Signature& s) {
  if (!sodium_ready()) return std::unexpected("The signature checker could not start");
  // Equal ids prove nothing about the data; the test tells a wrong key apart from an altered file
  // before the signatures are checked.
  if (s.key_id != key.key_id) {
    return std::unexpected("The update is signed with a different key than the one this build trusts");
  }
  return {};
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text) {
  const auto bad = [] { return std::unexpected(std::string("The update signing key is not a minisign public key")); };
  auto bytes = from_base64(base64_text);
  if (bytes.empty()) return bad();
  // Either the key line itself or a whole public-key file.
  if (!(bytes.size() == 42 && bytes[0] == 'E' && bytes[1] == 'd')) {
    const auto lines = lines_of(as_text(bytes));
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return bad();
    // lines points into bytes: lines[1] is decoded before the assignment replaces the buffer, and
    // lines must not be used afterwards.
    bytes = from_base64(lines[1]);
    if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd') return bad();
  }
  PublicKey key;
  // The size test keeps both copies in range: 2 + 8 + 32 = 42.
  std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes.begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64_text) {
  const auto bad = [](std::string why) { return std::unexpected("The update's signature is malformed: " + why); };
  const auto file = from_base64(base64_text);
  if (file.empty()) return bad("not base64 text");
  const auto lines = lines_of(as_text(file));
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) return bad("not a minisign signature file");
  const auto sig = from_base64(lines[1]);
  if (sig.size() != 74 || sig[0] != 'E' || (sig[1] != 'd' && sig[1] != 'D')) return bad("unknown signature line");
  if (!lines[2].starts_with(kTrusted)) return bad("no trusted comment");
  const auto global = from_base64(lines[3]);
  if (global.size() != 64) return bad("unknown global signature");

  Signature s;
  // Both marks pass the test above; this flag later decides whether the signature is checked over
  // the data or over its hash.
  s.prehashed = sig[1] == 'D';
  std::copy_n(sig.begin() + 2, 8, s.key_id.begin());
  std::copy_n(sig.begin() + 10, 64, s.signature.begin());
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global.begin(), 64, s.global_signature.begin());
  return s;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data) {
  if (signature.prehashed) {
    PrehashVerifier hasher;
    hasher.update(data);
    return hasher.finish(key, signature);
  }
  if (auto ok = check_key(key, signature); !ok) return ok;
  if (crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data()) != 0) {
    return std::unexpected("The update's signature does not match the downloaded file");
  }
  return check_global(key, signature);
}

PrehashVerifier::PrehashVerifier() {
  // A constructor without exceptions cannot report a failed start, so finish asks again through
  // check_key and returns the error.
  sodium_ready();
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void PrehashVerifier::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), piece.data(), piece.size());
}

std::expected<void, std::string> PrehashVerifier::finish(const PublicKey& key, const Signature& signature) {
  // A legacy signature covers the file's bytes, which are not kept here, so there is nothing it
  // could be checked against.
  if (!signature.prehashed) {
    return std::unexpected("The update's signature is not over the file's hash");
  }
  if (auto ok = check_key(key, signature); !ok) return ok;
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  // This uses up the state, so one object serves one file. The length must be the one given to
  // init.
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), hash.data(), hash.size());
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
    return std::unexpected("The update's signature does not match the downloaded file");
  }
  return check_global(key, signature);
}

}  // namespace ventalora::update
