/*
 * Compares json_string_in_place with the JSON writer over plain, escaped and malformed UTF-8
 * texts, then checks by address that a text with spare capacity keeps its buffer.
 */
#include "app/dispatch/text_reply.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/writer.h"

namespace {

using ventalora::app::json_string_in_place;

// Escaping in place gives exactly what the writer gives.
TEST(TextReply, EqualsTheWritersStringLiteral) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii.push_back(static_cast<char>(c));
  // The text with a NUL is built with its length, 12, because a plain literal would end at the
  // NUL. The last case doubles in size when escaped: 200000 characters become 400000, plus two
  // quotes.
  const std::vector<std::string> cases{
      "",
      "plain text",
      "# Session: \"Ramp\", 25 W\n\r\t\b\f\\ end",
      ascii,
      std::string("nul \0 inside", 12),
      "\x7f del",
      "Grüße, Œuvre, 日本, emoji \xF0\x9F\x98\x80",
      "\xC3",                      // cut short
      "\xC0\xAF overlong",         // overlong slash
      "\xED\xA0\x80 surrogate",    // UTF-16 surrogate
      "\xF4\x90\x80\x80 too high", // above U+10FFFF
      "ok \xE2\x82 cut in the middle",
      every_byte,
      std::string(100000, '"') + std::string(100000, '\n'),
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(json_string_in_place(s), ventalora::json::to_text(std::string_view(s))) << s;
  }
}

TEST(TextReply, ReusesTheTextsBufferWhenItHasRoom) {
  std::string text = "line\n\"quoted\"";
  // Reserving comes before the address is taken, since it may move the text. Escaping grows the 13
  // characters to 18, well within 1024.
  text.reserve(1024);
  const char* before = text.data();
  const std::string out = json_string_in_place(std::move(text));
  EXPECT_EQ(out, R"("line\n\"quoted\"")");
  EXPECT_EQ(out.data(), before);
}

}  // namespace
