/*
 * Reads a JSON manifest and hands back the release for one platform when its version is above the
 * running one. newer_release parses the running version first; parse_manifest then checks the
 * manifest member by member and stops at the first error, so a Release comes back complete or not
 * at all. Its text members go through optional_text, and required_text adds that absent, null and
 * empty values are errors. newer_release therefore has three outcomes: an error, an empty optional
 * for nothing newer, or a release.
 */
#include "update/manifest.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ventalora::update {

namespace {

using nlohmann::json;

// A member that is a string, absent, or null; anything else is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json& object, const char* key,
                                                                     std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // where carries its own trailing space: with "linux-x86_64" in quotes and the key url, the
    // message reads: manifest's "linux-x86_64" "url" is not a text.
    return std::unexpected("The update manifest's " + std::string(where) + "\"" + key + "\" is not a text");
  }
  return it->get<std::string>();
}

std::expected<std::string, std::string> required_text(const json& object, const char* key, std::string_view where) {
  auto value = optional_text(object, key, where);
  if (!value) return std::unexpected(value.error());
  // The outer expected holds an optional, so !*value means absent or null, while an empty string
  // is a value of its own and needs the second test.
  if (!*value || (*value)->empty()) {
    return std::unexpected("The update manifest has no " + std::string(where) + "\"" + key + "\"");
  }
  return std::move(**value);
}

}  // namespace

// Chosen when the program is built, not when it runs: a 32-bit build on a 64-bit machine still
// asks for the 32-bit release.
std::string_view this_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

bool is_allowed_download_url(std::string_view url, const FeedRules& rules) {
  // The unsigned parameter matters: where char is signed, bytes from 0x80 up would be negative and
  // count as control characters.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
  const auto host_of = [&](std::string_view scheme) -> std::optional<std::string_view> {
    if (!url.starts_with(scheme)) return std::nullopt;
    const std::string_view rest = url.substr(scheme.size());
    return rest.substr(0, rest.find_first_of("/?#"));
  };
  if (const auto authority = host_of("https://")) {
    // A host is there, and no user information that could disguise it.
    return !authority->empty() && authority->front() != ':' && authority->find('@') == std::string_view::npos;
  }
  if (!rules.allow_loopback_http) return false;
  const auto authority = host_of("http://");
  if (!authority) return false;
  constexpr std::string_view loopback = "127.0.0.1";
  if (*authority == loopback) return true;
  if (!authority->starts_with(loopback) || (*authority)[loopback.size()] != ':') return false;
  const std::string_view port = authority->substr(loopback.size() + 1);
  return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<Release, std::string> parse_manifest(std::string_view text, const FeedRules& rules) {
  // With exceptions off, malformed text comes back as a discarded value, which has to be tested
  // before doc is used.
  const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::unexpected("The update manifest is not valid JSON");
  if (!doc.is_object()) return std::unexpected("The update manifest is not a JSON object");

  Release release;
  auto version = required_text(doc, "version", "");
  if (!version) return std::unexpected(version.error());
  // The parsed value is dropped here; the check is what lets newer_release parse the same text
  // again without testing the result.
  if (auto parsed = parse_version(*version); !parsed) {
    return std::unexpected("The update manifest's version " + parsed.error());
  }
  release.version = std::move(*version);
  auto notes = optional_text(doc, "notes", "");
  if (!notes) return std::unexpected(notes.error());
  release.notes = std::move(*notes);
  auto date = optional_text(doc, "pub_date", "");
  if (!date) return std::unexpected(date.error());
  release.pub_date = std::move(*date);

  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return std::unexpected("The update manifest has no \"platforms\"");
  }
  const auto entry = platforms->find(rules.platform);
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected("The update manifest has no release for " + rules.platform);
  }
  const std::string where = "\"" + rules.platform + "\" ";
  auto url = required_text(*entry, "url", where);
  if (!url) return std::unexpected(url.error());
  if (!is_allowed_download_url(*url, rules)) {
    return std::unexpected("The update manifest's download address is not an https address: " + *url);
  }
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  return release;
}

std::expected<std::optional<Release>, std::string> newer_release(std::string_view manifest_text,
                                                                 std::string_view current, const FeedRules& rules) {
  const auto running = parse_version(current);
  if (!running) return std::unexpected("The running version " + running.error());
  auto release = parse_manifest(manifest_text, rules);
  if (!release) return std::unexpected(release.error());
  // parse_manifest has accepted this text, so the second parse holds a value. Equal precedence
  // gives no release: 1.2.0+b2 is not newer than 1.2.0+b1, because build metadata does not count.
  if (compare(*parse_version(release->version), *running) <= 0) return std::nullopt;
  return std::move(*release);
}

}  // namespace ventalora::update
