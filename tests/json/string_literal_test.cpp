/*
 * Compares the in-place string escaper with the appending one, which serves as the reference, over
 * plain, control and malformed UTF-8 text. A second test checks that no new buffer is used when
 * the text has room.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/writer.h"

namespace {

using ventalora::json::string_literal_in_place;

// Escaping in place gives exactly what appending gives.
TEST(StringLiteralInPlace, EqualsTheWritersStringLiteral) {
  // The counter is an int because an 8-bit one would never reach 256.
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii.push_back(static_cast<char>(c));
  // The nul case gives its length, as the literal alone would end at the nul. The last case
  // doubles in size, so it must outgrow its buffer.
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
    std::string appended;
    ventalora::json::append_string(appended, s);
    EXPECT_EQ(string_literal_in_place(s), appended) << s;
  }
}

TEST(StringLiteralInPlace, ReusesTheTextsBufferWhenItHasRoom) {
  std::string text = "line\n\"quoted\"";
  // Room for the result, which grows from 13 to 18 characters. It also forces heap storage: a
  // short string kept inside the object would change address when moved.
  text.reserve(1024);
  const char* before = text.data();
  const std::string out = string_literal_in_place(std::move(text));
  EXPECT_EQ(out, R"("line\n\"quoted\"")");
  EXPECT_EQ(out.data(), before);
}

}  // namespace
