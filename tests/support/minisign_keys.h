#pragma once
// A minisign key pair made on the spot, and signatures by it in the form the
// update feed carries (base64 text of the public-key and signature files).
// Header only: the programs that include it link libsodium.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace ventalora::testing {

inline std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

inline std::string base64(std::string_view text) {
  return base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class MinisignKey {
 public:
  explicit MinisignKey(std::uint8_t id_byte = 0x42) {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_.data(), secret_.data());
    key_id_.fill(id_byte);
  }

  // The base64 text of the public-key file, as the build setting holds it.
  std::string public_key() const {
    std::array<std::uint8_t, 42> line{};
    line[0] = 'E';
    line[1] = 'd';
    std::copy(key_id_.begin(), key_id_.end(), line.begin() + 2);
    std::copy(public_.begin(), public_.end(), line.begin() + 10);
    return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
  }

  // The base64 text of a signature file over `data`, prehashed ("ED") or not ("Ed").
  std::string sign(std::span<const std::uint8_t> data, bool prehashed = true,
                   std::string trusted = "timestamp:1765000000\tfile:ventalora") const {
    std::array<std::uint8_t, 64> hash{};
    std::span<const std::uint8_t> message = data;
    if (prehashed) {
      crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
      message = hash;
    }
    std::array<std::uint8_t, 74> line{};
    line[0] = 'E';
    line[1] = prehashed ? 'D' : 'd';
    std::copy(key_id_.begin(), key_id_.end(), line.begin() + 2);
    crypto_sign_detached(line.data() + 10, nullptr, message.data(), message.size(), secret_.data());
    std::string global_input(reinterpret_cast<const char*>(line.data() + 10), 64);
    global_input += trusted;
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_input.data()),
                         global_input.size(), secret_.data());
    return base64("untrusted comment: signature from minisign secret key\n" + base64(line) +
                  "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n");
  }

  std::string sign(std::string_view text, bool prehashed = true) const {
    return sign({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, prehashed);
  }

 private:
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_{};
  std::array<std::uint8_t, 8> key_id_{};
};

}  // namespace ventalora::testing
