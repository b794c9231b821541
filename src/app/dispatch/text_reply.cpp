#include "app/dispatch/text_reply.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "json/writer.h"

namespace ventalora::app {

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (i at a byte >= 0x80), 0
// when it is not one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  auto cont = [&](std::size_t j) { return (b(j) & 0xC0) == 0x80; };
  const std::size_t left = s.size() - i;
  const unsigned char b0 = b(i);
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (b0 == 0xE0 && b(i + 1) < 0xA0) return 0;
    if (b0 == 0xED && b(i + 1) > 0x9F) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (b0 == 0xF0 && b(i + 1) < 0x90) return 0;
    if (b0 == 0xF4 && b(i + 1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Bytes each ASCII byte takes inside a JSON string (the writer's escapes:
// \" \\ \b \f \n \r \t, other control bytes as \u00XX).
constexpr std::array<std::uint8_t, 128> kWidth = [] {
  std::array<std::uint8_t, 128> w{};
  for (std::size_t c = 0; c < 128; ++c) w[c] = c < 0x20 ? 6 : 1;
  for (char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) w[static_cast<unsigned char>(c)] = 2;
  return w;
}();

}  // namespace

std::string json_string_in_place(std::string text) {
  // Size of the literal; any byte sequence that is not UTF-8 goes the slow way.
  std::size_t size = text.size() + 2;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      size += kWidth[c] - 1;
      ++i;
      continue;
    }
    const std::size_t len = utf8_length(text, i);
    if (len == 0) return json::to_text(std::string_view(text));
    i += len;
  }

  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t read = text.size();
  text.resize(size);
  char* out = text.data();
  std::size_t write = size;
  out[--write] = '"';
  while (read > 0) {
    const char ch = out[--read];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || kWidth[c] == 1) {
      out[--write] = ch;
      continue;
    }
    switch (ch) {
      case '"': out[--write] = '"'; break;
      case '\\': out[--write] = '\\'; break;
      case '\b': out[--write] = 'b'; break;
      case '\f': out[--write] = 'f'; break;
      case '\n': out[--write] = 'n'; break;
      case '\r': out[--write] = 'r'; break;
      case '\t': out[--write] = 't'; break;
      default:
        out[--write] = kHex[c & 0xF];
        out[--write] = kHex[c >> 4];
        out[--write] = '0';
        out[--write] = '0';
        out[--write] = 'u';
    }
    out[--write] = '\\';
  }
  out[--write] = '"';  // write is now 0: the escapes used exactly the room counted
  return text;
}

}  // namespace ventalora::app
