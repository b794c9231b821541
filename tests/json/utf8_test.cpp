#include "json/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace ventalora::json {
namespace {

TEST(Utf8, AcceptsOnlyWellFormedText) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"/home/ana/.local/share", true},
      {"/home/J\xC3\xBCrgen/\xE2\x80\x94/\xF0\x9F\x98\x80", true},
      {"Zo\xC3\xAB \xE5\x8C\x97\xE4\xBA\xAC", true},
      {std::string("a\0b", 3), true},
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"caf\xE9", false},              // Latin-1 byte
      {"\xC3", false},                 // cut short
      {"\xE2\x80", false},             // cut short
      {"\xC3\x28", false},             // bad continuation
      {"\xC0\xAF", false},             // overlong slash
      {"\xE0\x9F\xBF", false},         // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},     // overlong four-byte form
      {"\xED\xA0\x80", false},         // surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xFF", false},
      {"\x80", false},                 // lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, SequenceLengthIsThatOfTheSequenceAtThePosition) {
  const std::string s = "a\xC3\xBC\xE2\x80\x94\xF0\x9F\x98\x80\xE9";
  EXPECT_EQ(utf8_sequence_length(s, 0), 1u);
  EXPECT_EQ(utf8_sequence_length(s, 1), 2u);
  EXPECT_EQ(utf8_sequence_length(s, 3), 3u);
  EXPECT_EQ(utf8_sequence_length(s, 6), 4u);
  EXPECT_EQ(utf8_sequence_length(s, 10), 0u);  // Latin-1 byte at the end
  EXPECT_EQ(utf8_sequence_length(s, 2), 0u);   // inside a sequence
}

}  // namespace
}  // namespace ventalora::json
