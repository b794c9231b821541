/*
 * Decides which addresses may be downloaded and turns a suggested name into one usable file name.
 * A name is decoded character by character, has its unwanted characters replaced, is trimmed,
 * guarded against device names and shortened last. Numbering then works on the finished name and
 * does not clean it again, so callers pass it a name that is already safe. The functions keep no
 * state; whether a name is taken is asked through the caller's function.
 */
#include "app/window/downloads.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "app/window/navigation_rules.h"

namespace ventalora::app {

namespace {

// One decoded code point and its length in bytes; length 1 and no code point
// for a byte that does not start a well-formed sequence.
struct Decoded {
  std::optional<char32_t> cp;
  std::size_t length;
};

Decoded decode_utf8(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  auto cont = [&](std::size_t j) { return j < s.size() && (byte(j) & 0xC0) == 0x80; };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  // Lead bytes 0xC0 and 0xC1 could only spell ASCII in an overlong form, so the range starts at
  // 0xC2. Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9, length 2.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(i + 1)) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F)), 2};
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(i + 1) && cont(i + 2)) {
    const char32_t cp = ((b0 & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    // Refuses overlong forms and surrogates. E0 80 AF would decode to 0x2F, a hidden "/"; it falls
    // through instead and counts as a bad byte of length 1.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    const char32_t cp =
        ((b0 & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {std::nullopt, 1};
}

bool is_replaced(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // control characters
  switch (cp) {
    case '/': case '\\':                                          // path separators
    case '<': case '>': case ':': case '"': case '|': case '?': case '*':  // not allowed by Windows
    case 0x2028: case 0x2029:                                     // line and paragraph separators
    case 0x200E: case 0x200F: case 0x061C:                        // direction marks
    case 0xFEFF:                                                  // byte order mark
      return true;
    default:
      break;
  }
  // Embeddings, overrides and isolates that can make "txt.exe" read "exe.txt".
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool is_trimmed(char c) { return c == '.' || c == ' '; }

// Position of the extension's dot, or npos; a leading dot starts no extension.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

// The longest prefix of `s` of at most `bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  // s[end] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. For "aé" (61 C3 A9) and 2 bytes, end steps from 2 to 1 and "a" remains.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

bool is_device_name(std::string_view name) {
  // Cut at the first dot, not the last, so "nul.tar.gz" counts as a device name, and so does "con
  // .txt" once the blank is dropped.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool is_download_source_allowed(std::string_view url) {
  // The closing slash ends the host: without it, a longer host that merely begins with the same
  // letters would match too.
  const std::string origin = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/";
  return url.starts_with("blob:" + origin) || url.starts_with("data:") || url.starts_with(origin);
}

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    const Decoded d = decode_utf8(suggested, i);
    if (!d.cp || is_replaced(*d.cp)) {
      // A malformed sequence gives one "_" per bad byte, as decoding resumes at the very next
      // byte.
      name.push_back('_');
    } else {
      name.append(suggested.substr(i, d.length));
    }
    i += d.length;
  }
  // Trimmed after the replacement, so "../x" first becomes ".._x" and then "_x".
  const auto first = std::find_if_not(name.begin(), name.end(), is_trimmed);
  name.erase(name.begin(), first);
  while (!name.empty() && is_trimmed(name.back())) name.pop_back();
  if (name.empty()) return std::string(kFallbackDownloadName);
  // Done before the length check, so the added "_" counts towards the limit.
  if (is_device_name(name)) name.insert(0, "_");

  if (name.size() > kMaxDownloadNameBytes) {
    const std::size_t dot = extension_dot(name);
    std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    // The limit is 240 / 4 = 60 bytes, dot included; a longer extension is cut like the rest of
    // the name.
    if (ext.size() > kMaxDownloadNameBytes / 4) ext = {};  // no room for an extension that long
    // Only the stem shrinks: 300 letters plus ".csv" leave 240 - 4 = 236 letters, 240 bytes in
    // all.
    std::string cut(utf8_prefix(std::string_view(name).substr(0, ext.empty() ? name.size() : dot),
                                kMaxDownloadNameBytes - ext.size()));
    while (!cut.empty() && is_trimmed(cut.back())) cut.pop_back();
    name = cut.empty() ? std::string(kFallbackDownloadName) + std::string(ext) : cut + std::string(ext);
  }
  return name;
}

std::string numbered_download_name(std::string_view name, int n) {
  const std::size_t dot = extension_dot(name);
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

std::expected<std::string, std::string> free_download_name(std::string_view name,
                                                            const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  // The bound is looked at only once a candidate is taken, so the last number is still tried: it
  // is made in round 9999 and tested on entering round 10000.
  for (int n = 1; taken(candidate); ++n) {
    if (n > kMaxDownloadNumber) return std::unexpected("No free file name for " + std::string(name));
    candidate = numbered_download_name(name, n);
  }
  return candidate;
}

void write_json(json::Writer& w, const DownloadFinished& d) {
  w.begin_object();
  w.member("url", d.url);
  w.member("fileName", d.file_name);
  w.member("ok", d.ok);
  w.member("error", d.error);
  w.end_object();
}

}  // namespace ventalora::app
