// Any key or signature text gives a value or a text; a parsed signature
// checks against any data without crashing, and never holds for a key it
// was not made with (the fuzzer's input cannot forge Ed25519).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventalora::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = parse_public_key(text);
  const auto signature = parse_signature(text);
  if (key && signature) (void)verify(*key, *signature, std::span<const std::uint8_t>(data, size));
  if (signature) {
    PublicKey zero;
    zero.key_id = signature->key_id;
    if (verify(zero, *signature, std::span<const std::uint8_t>(data, size))) std::abort();
  }
  return 0;
}
