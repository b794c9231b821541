// Any manifest text gives a release or a text saying why not; a release
// always carries a semantic version and an address the rules allow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventalora::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FeedRules rules{"linux-x86_64", size % 2 == 0};
  const auto release = parse_manifest(text, rules);
  if (release) {
    if (!parse_version(release->version) || !is_allowed_download_url(release->url, rules)) std::abort();
  } else if (release.error().empty()) {
    std::abort();
  }
  (void)newer_release(text, "0.1.1-alpha.19", rules);
  return 0;
}
