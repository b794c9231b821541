/*
 * Tests the rules for saving a download: which URLs may be its source, how a suggested name
 * becomes one plain file name, how a number is added when that name is taken, and what JSON
 * reports the result. The naming functions work on strings and a predicate, so no test touches the
 * disk. Their results build on each other: a name is cleaned and cut first, and the cut leaves
 * room for the number.
 */
#include "app/window/downloads.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"

namespace {

using namespace ventalora::app;

TEST(Downloads, OnlyThePagesOwnDataAndFilesAreTaken) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"blob:ventalora://app/3f2a9c1e-0000-4000-8000-000000000000", true},
      {"data:text/csv;charset=utf-8,a,b", true},
      {"ventalora://app/favicon.svg", true},
      {"blob:https://example.org/3f2a", false},
      {"blob:ventalora://other/3f2a", false},
      {"https://example.org/x.csv", false},
      {"file:///etc/passwd", false},
      {"ventalora://app.evil/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_download_source_allowed(c.url), c.allowed) << c.url;
}

// Separators and control characters become "_", and leading dots and spaces are dropped.
// "../../.bashrc" first turns into ".._.._.bashrc" and then loses its two leading dots. A name
// with nothing left becomes "download". A valid character such as U+2028 gives one "_" for its
// three bytes, while invalid UTF-8 gives one for each byte. Reserved device names are matched
// without regard to case on the part before the extension, so "con.txt" gets a prefix and
// "CONSOLE.csv" does not.
TEST(Downloads, TheSuggestedNameBecomesOnePlainFileName) {
  struct Case {
    // A std::string and not a char pointer, because one case holds a NUL byte and needs its length
    // of 12 given.
    std::string suggested;
    std::string safe;
  } cases[] = {
      {"ventalora-session-3f2a.csv", "ventalora-session-3f2a.csv"},
      {"Sitzung – Müller.json", "Sitzung – Müller.json"},
      {"../../.bashrc", "_.._.bashrc"},
      {"..", "download"},
      {".hidden.csv", "hidden.csv"},
      {"...", "download"},
      {"  . x.csv", "x.csv"},
      {"", "download"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:\\Windows\\win.ini", "C__Windows_win.ini"},
      {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
      {"line\nbreak\r\t.csv", "line_break__.csv"},
      {std::string("nul\0byte.csv", 12), "nul_byte.csv"},
      {"del\x7f.csv", "del_.csv"},
      {"c1\xc2\x85.csv", "c1_.csv"},                      // U+0085, next line
      {"sep\xe2\x80\xa8.csv", "sep_.csv"},                // U+2028
      {"invoice\xe2\x80\xaeverse.csv", "invoice_verse.csv"},  // U+202E turns the text around
      {"bad\xff\xfe.csv", "bad__.csv"},                   // not UTF-8
      {"half\xe2\x80", "half__"},                         // a cut sequence
      {"trailing dots...", "trailing dots"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Lpt9.csv", "_Lpt9.csv"},
      {"COM0.csv", "COM0.csv"},
      {"CONSOLE.csv", "CONSOLE.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
}

TEST(Downloads, ALongNameIsCutOnACharacterBoundaryKeepingItsExtension) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "é";  // 400 bytes
  const std::string name = safe_download_name(stem + ".json");
  EXPECT_LE(name.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(name.ends_with("é.json")) << name;
  // ".json" takes 5 bytes and each "é" takes 2, so the stem's share is rounded down to an even
  // number. Were the limit 240, 235 bytes would hold 117 letters, giving 234 + 5 = 239.
  EXPECT_EQ(name.size(), 2 * ((kMaxDownloadNameBytes - 5) / 2) + 5);

  const std::string plain = safe_download_name(std::string(300, 'a'));
  EXPECT_EQ(plain, std::string(kMaxDownloadNameBytes, 'a'));
  // Room stays for the highest number.
  EXPECT_LE(numbered_download_name(plain, kMaxDownloadNumber).size(), 255u);

  // An "extension" that long is just part of the name.
  const std::string odd = safe_download_name("a." + std::string(300, 'b'));
  // The 301 bytes from the dot on cannot be kept as an extension, so the end is cut like any other
  // text. Single-byte letters fill the limit exactly.
  EXPECT_EQ(odd.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(odd.starts_with("a.b"));
}

// A leading dot does not start an extension, so ".profile" gets its number at the end.
TEST(Downloads, NumberedNamesGoBeforeTheLastExtension) {
  EXPECT_EQ(numbered_download_name("ventalora-session-1.csv", 1), "ventalora-session-1 (1).csv");
  EXPECT_EQ(numbered_download_name("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(numbered_download_name("README", 3), "README (3)");
  EXPECT_EQ(numbered_download_name(".profile", 1), ".profile (1)");
}

TEST(Downloads, AFreeNameNeverReplacesAnExistingFile) {
  std::set<std::string> existing;
  // Captures the set by reference, so assigning to it below changes the answer.
  auto taken = [&](const std::string& n) { return existing.contains(n); };
  EXPECT_EQ(free_download_name("s.csv", taken).value(), "s.csv");
  // The gap at 2 is used although 3 is taken: the first free number wins, not the highest plus
  // one.
  existing = {"s.csv", "s (1).csv", "s (3).csv"};
  EXPECT_EQ(free_download_name("s.csv", taken).value(), "s (2).csv");

  // With every name taken the search must still end, and it does so with an error.
  auto all = [](const std::string&) { return true; };
  auto none = free_download_name("s.csv", all);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "No free file name for s.csv");
}

// A missing error is written as null and not left out, so both outcomes carry the same four keys.
// Quotes inside the error text are escaped.
TEST(Downloads, TheFinishedEventNamesTheFileWritten) {
  DownloadFinished saved{"blob:ventalora://app/x", "s (1).csv", true, std::nullopt};
  EXPECT_EQ(ventalora::json::to_text(saved),
            R"({"url":"blob:ventalora://app/x","fileName":"s (1).csv","ok":true,"error":null})");
  DownloadFinished failed{"blob:ventalora://app/y", "s.csv", false, "Disk full \"/home\""};
  EXPECT_EQ(ventalora::json::to_text(failed),
            R"({"url":"blob:ventalora://app/y","fileName":"s.csv","ok":false,"error":"Disk full \"/home\""})");
}

}  // namespace
