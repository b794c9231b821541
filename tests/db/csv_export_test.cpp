/*
 * Checks the CSV export of a session: a block of header lines that start with #, the column line,
 * then one row per reading. A fixture writes a known session into the store, and the exported text
 * is compared with a golden file or exact strings, or given to a Python script that reads it as a
 * user's tools would. Other tests build a session in memory or call the helpers for numbers and
 * header texts directly. The export time is passed in, so the expected text does not depend on the
 * clock.
 */
#include "db/csv_export.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/export_sink.h"
#include "db/support/export_fixture.h"
#include "db/support/store_fixture.h"

namespace ventalora::db {
namespace {

using testing::kRampId;

class CsvExportTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    testing::write_export_fixture(path);
  }

  std::string export_ramp() {
    return ok(export_session_csv(store, kRampId, testing::fixture_export_time()));
  }

  // Runs the reader check (Python's csv module and pandas) on `text`; its JSON
  // summary, or the reason it refused the file as a failure. Debian's own
  // interpreter, which sees the Debian package python3-pandas (a python3
  // earlier on PATH, from pyenv or a virtual environment, may not).
  nlohmann::json python_check(const std::string& text) {
    const std::string file = dir.file("export.csv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it. Binary mode keeps the line ends as the export wrote them.
    std::ofstream(file, std::ios::binary) << text;
    // 2>&1 joins the script's error output to its normal output, so the reason for a refusal
    // appears in the test's failure message.
    const std::string cmd =
        "/usr/bin/python3 " VENTALORA_SOURCE_DIR "/tests/db/support/check_csv.py '" + file + "' 2>&1";
    std::string output;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      ADD_FAILURE() << "cannot run python3";
      // Becomes a JSON null, which the callers test for before they read any member.
      return nullptr;
    }
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << output;
    // The output is parsed only after exit status 0; after a failure it may hold an error text, on
    // which parse would throw.
    return status == 0 ? nlohmann::json::parse(output) : nlohmann::json(nullptr);
  }
};

// A numpunct that writes "12,5": the exports must not pick it up.
struct GermanNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 means groups of three digits: with this facet a stream can write
  // 1234567.5 as 1.234.567,5.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(CsvExportTest, MatchesTheGoldenFileByteForByte) {
  // Streams created from here on take up the global locale, so a number written through one would
  // differ from the golden file. The locale owns the facet and deletes it, which is why the new
  // has no delete.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
  const std::string text = export_ramp();
  // Put back before the comparison, so that the golden helper and the tests after this one run
  // under the earlier locale.
  std::locale::global(previous);
  testing::expect_golden(text, "session_export.csv");
}

TEST_F(CsvExportTest, PandasAndTheCsvModuleReadTheHeaderTextsAndTwentySevenNumericFields) {
  const nlohmann::json summary = python_check(export_ramp());
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["rows"], 4);
  const auto header = summary["header"].get<std::vector<std::string>>();
  // Commas, quotes and JSON stay as stored; the line feed became a blank.
  for (const char* line : {"# Session: Ramp, 25 W/min",
                           "# Description: First line second \"quoted\" line",
                           "# Person: Ada \"The Lungs\", Lovelace",
                           "# RPE: {\"final\":7,\"stages\":[5,6]}",
                           "# Power Device: KICKR, demo (demo)"}) {
    EXPECT_NE(std::find(header.begin(), header.end(), line), header.end()) << line;
  }
  EXPECT_EQ(header.size(), 23u);
}

// Every stored text of the header holds commas, quotes, JSON and each kind of
// line break: the readers still see one comment line per header line.
TEST_F(CsvExportTest, LineBreaksInEveryHeaderTextBecomeBlanks) {
  // The letter after each \x escape must not be a hex digit: \x1c ends at the g, while a letter
  // from a to f would be drawn into the escape.
  const std::string breaks = "a\nb\r\nc\rd\ve\ff\x1cg\x1dh\x1ei\u0085j\u2028k\u2029l";
  // Eleven breaks between twelve letters; the CR LF between b and c counts as one.
  const std::string flat = "a b c d e f g h i j k l";
  // If the breaks stayed, lines would start with "#" in quotes or with ,,, and a reader would take
  // them for data instead of comments.
  const std::string tricky = "\"q\", x,\n\"#\"\n#\n,,,\n" + breaks;
  const std::string tricky_flat = "\"q\", x, \"#\" # ,,, " + flat;
  Session s{.id = kRampId, .person_id = "x", .name = tricky, .activity_type = tricky,
            .protocol = tricky, .description = tricky, .started_at = tricky,
            .duration_seconds = 60, .total_breaths = 2, .rpe_data = "{\"a\":[1,\n2],\"b\":\"x,y\"}\r\n",
            .spiro_device_name = tricky, .spiro_device_type = tricky, .spiro_firmware = tricky,
            .spiro_serial = tricky, .spiro_battery_pct = 5, .spiro_is_demo = true,
            .hr_device_name = tricky, .power_device_name = tricky,
            .metabolic_model = tricky, .venturi_size = tricky, .mask_size = tricky};
  const Person p{.id = "x", .name = tricky, .weight_kg = 70.0};
  // The export time is passed as text here, so it can be tricky too. The second reading has no
  // vo2_ml_min, which takes a missing value through the readers as well.
  const std::string text = session_csv(s, p, {{.second = 1, .vo2_ml_min = 1.5}, {.second = 2}}, tricky);
  const nlohmann::json summary = python_check(text);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["rows"], 2);
  const auto header = summary["header"].get<std::vector<std::string>>();
  ASSERT_EQ(header.size(), 23u);
  EXPECT_EQ(header[1], "# Exported At: " + tricky_flat);
  EXPECT_EQ(header[3], "# Session: " + tricky_flat);
  EXPECT_EQ(header[10], "# Person: " + tricky_flat);
  // The stored text ends in CR LF, which leaves one blank at the end of the line: nothing is
  // trimmed.
  EXPECT_EQ(header[12], "# RPE: {\"a\":[1, 2],\"b\":\"x,y\"} ");
  EXPECT_EQ(header[13], "# Spiro Device: " + tricky_flat + " (demo)");
  EXPECT_EQ(header[21], "# Power Device: " + tricky_flat);
  // A bare # closes the header block.
  EXPECT_EQ(header[22], "#");
}

TEST_F(CsvExportTest, VeryLongTextsWithLineBreaksStayOneHeaderLine) {
  std::string name;
  std::string flat;
  // Makes a name of about 269 KB. Each CR LF becomes one blank, so `flat` is 20000 bytes shorter
  // than `name`.
  for (int i = 0; i < 20000; ++i) {
    name += "lap \"" + std::to_string(i) + "\",\r\n";
    flat += "lap \"" + std::to_string(i) + "\", ";
  }
  Session s{.id = kRampId, .person_id = "x", .name = name, .activity_type = "running",
            .started_at = "2025-03-01 14:05:09", .status = "active"};
  const std::string text = session_csv(s, std::nullopt, {{.second = 1}}, "t");
  const nlohmann::json summary = python_check(text);
  ASSERT_FALSE(summary.is_null());
  // The name is at index 2 here and at 3 in the test before: this session lacks a field whose line
  // comes ahead of the name.
  EXPECT_EQ(summary["header"][2], "# Session: " + flat);
  EXPECT_EQ(summary["rows"], 1);
}

TEST_F(CsvExportTest, OnlyTheExportTimeLineDiffersBetweenTwoExports) {
  // 250 ms plus 1500 microseconds is 251.5 ms. Whole milliseconds are written with three decimals
  // and this time with six, so the two stamps differ in length as well as in value.
  auto later = export_session_csv(store, kRampId,
                                  testing::fixture_export_time() + std::chrono::microseconds(1500));
  ASSERT_TRUE(later) << later.error();
  const std::string first = export_ramp();
  const std::string stamp = "# Exported At: 2025-03-01T15:10:00.250+00:00\n";
  const std::string later_stamp = "# Exported At: 2025-03-01T15:10:00.251500+00:00\n";
  const std::size_t at = first.find(stamp);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(later->find(later_stamp), at);
  // Swapping the stamp in the first export must give the second one exactly, so no other byte may
  // depend on the export time.
  EXPECT_EQ(std::string(first).replace(at, stamp.size(), later_stamp), *later);
}

TEST_F(CsvExportTest, SessionWithoutPersonOrOptionalFieldsHasTheMinimalHeader) {
  // Foreign keys are switched off so that the session can name a person who does not exist.
  exec("PRAGMA foreign_keys=OFF; "
       "INSERT INTO sessions (id, person_id, name, activity_type, started_at) VALUES "
       "('cccccccc-cccc-4ccc-8ccc-cccccccccccc', 'gone', 'Orphan', 'rest', '2025-01-01 00:00:00')");
  auto text = export_session_csv(store, "cccccccc-cccc-4ccc-8ccc-cccccccccccc",
                                 testing::fixture_export_time());
  ASSERT_TRUE(text) << text.error();
  // Lines for absent fields are left out, not written empty, while the breath count is written
  // even when it is 0.
  EXPECT_EQ(*text, std::string("# Ventalora Export v0.1.1-alpha.19\n"
                               "# Exported At: 2025-03-01T15:10:00.250+00:00\n"
                               "# Session: Orphan\n"
                               "# Activity: rest\n"
                               "# Date: 2025-01-01 00:00:00\n"
                               "# Breaths: 0\n"
                               "#\n") +
                       kCsvColumnLine + "\n");
}

// Raw samples the writer could not keep up with are told in the header block,
// counted over the recording; pandas and the csv module still read the file.
TEST_F(CsvExportTest, DroppedRawSamplesAreAHeaderLineTheReadersSkip) {
  // The store adds each call to the count it has: 40 and then 2 give the 42 expected below.
  ok(store.add_raw_samples_dropped(kRampId, 40));
  ok(store.add_raw_samples_dropped(kRampId, 2));
  std::string streamed;
  {
    // A sink made without a writer gathers the text itself, and that text must equal what the
    // string export returns.
    ExportSink sink;
    ok(write_session_csv(store, kRampId, testing::fixture_export_time(), sink));
    streamed = std::move(sink.text());
  }
  const std::string text = export_ramp();
  EXPECT_EQ(streamed, text);
  EXPECT_NE(text.find("# Breaths: 4\n# Raw Samples Dropped: 42\n"), std::string::npos) << text;

  const nlohmann::json summary = python_check(text);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["rows"], 4);
  // One more than the 23 lines this session has without dropped samples.
  EXPECT_EQ(summary["header"].size(), 24u);
}

TEST_F(CsvExportTest, UnknownSessionAndDatabaseErrors) {
  auto missing = export_session_csv(store, "no-such-id", testing::fixture_export_time());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Session not found");

  // A file that was never migrated: the database's own text, no prefix.
  const Store bare{dir.file("empty.db")};
  auto broken = export_session_csv(bare, kRampId, testing::fixture_export_time());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "no such table: sessions");

  // The readings table gone: the second read fails and nothing is returned.
  exec("DROP TABLE session_readings");
  auto no_readings = export_session_csv(store, kRampId, testing::fixture_export_time());
  ASSERT_FALSE(no_readings);
  EXPECT_EQ(no_readings.error(), "no such table: session_readings");
}

// Rounding goes by the binary value that is stored. 512.5 and 513.5 are exact ties and go to their
// even neighbours, 512 and 514. The sign outlives rounding to zero, as in -0.04 to -0.0. Large
// values are written out without an exponent, up to the 309 digits of the largest double.
TEST(CsvNumberFormat, FixedDecimalsRoundTheExactValueTiesToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {512.6, 0, "513"},        {512.5, 0, "512"},     {513.5, 0, "514"},
           {0.8456, 3, "0.846"},     {16.5, 2, "16.50"},    {0.125, 2, "0.12"},
           {2.675, 2, "2.67"},       // stored just below the tie
           {-0.04, 1, "-0.0"},       {-0.0, 2, "-0.00"},    {-12.25, 1, "-12.2"},
           {1e21, 1, "1000000000000000000000.0"},           {1e-9, 3, "0.000"},
           {1.7976931348623157e308, 0, "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"},
       }) {
    std::string out;
    append_fixed(out, c.value, c.decimals);
    EXPECT_EQ(out, c.text) << c.value << " with " << c.decimals;
  }
}

TEST(CsvHeaderText, EachLineBreakBecomesOneBlankAndNothingElseChanges) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Tab, \x1f and \x1b stay, although they are control characters like the breaks. \xe2\x80 are
  // the first two of the three bytes of U+2028, so a match must not look past the end of the text
  // for the third. The text with a NUL needs its length of 7 given, or the string would end at the
  // NUL.
  for (const Case& c : std::vector<Case>{
           {"Ramp, 25 \"W\"/min", "Ramp, 25 \"W\"/min"},
           {"{\"a\":[1,2]}", "{\"a\":[1,2]}"},
           {"", ""},
           {"one\ntwo", "one two"},
           {"one\r\ntwo", "one two"},     // CR LF is one break
           {"one\n\rtwo", "one  two"},    // LF CR is two
           {"one\rtwo\r", "one two "},
           {"\n\n", "  "},
           {"v\vf\f", "v f "},
           {"\x1c\x1d\x1e", "   "},
           {"nel\u0085ls\u2028ps\u2029", "nel ls ps "},
           {"\u2027\u202a\u0084\u00a0", "\u2027\u202a\u0084\u00a0"},  // neighbours stay
           {"\t\x1f\x1b", "\t\x1f\x1b"},
           {"cut \xe2\x80", "cut \xe2\x80"},  // truncated UTF-8 passes through
           {"cut \xc2", "cut \xc2"},
           {std::string("nul\0nul", 7), std::string("nul\0nul", 7)},
       }) {
    // Starting with a prefix shows that the helper appends and keeps what is there; for the empty
    // text the prefix is all that remains.
    std::string out = "# ";
    append_header_text(out, c.in);
    EXPECT_EQ(out, "# " + c.out) << ::testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace ventalora::db
