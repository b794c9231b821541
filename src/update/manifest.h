#pragma once
// The update feed's manifest, a JSON document:
//
//   {"version": "0.2.0", "notes": "Markdown", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "base64"}}}
//
// "version" and the running platform's entry are required; "notes" and
// "pub_date" may be absent or null. The release file is fetched only over
// https; plain http is accepted only for the loopback address 127.0.0.1,
// and only when the feed itself is a local test feed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/version.h"

namespace ventalora::update {

// The manifest's key for the platform this program was built for.
std::string_view this_platform();

struct FeedRules {
  std::string platform = std::string(this_platform());
  bool allow_loopback_http = false;
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // base64 text of a minisign signature file
};

std::expected<Release, std::string> parse_manifest(std::string_view text, const FeedRules& rules);

// Whether `url` may be fetched under `rules`: https with a host, or, when
// allowed, http on 127.0.0.1; never with blanks or control characters.
bool is_allowed_download_url(std::string_view url, const FeedRules& rules);

// The release of the manifest when it is newer than `current`; none when the
// running version is the same or newer.
std::expected<std::optional<Release>, std::string> newer_release(std::string_view manifest_text,
                                                                 std::string_view current, const FeedRules& rules);

}  // namespace ventalora::update
