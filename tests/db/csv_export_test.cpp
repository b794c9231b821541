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

  // Runs the Python csv-module check on `text`; its JSON summary, or the
  // reason it refused the file as a failure.
  nlohmann::json python_check(const std::string& text) {
    const std::string file = dir.file("export.csv");
    std::ofstream(file, std::ios::binary) << text;
    const std::string cmd = "python3 " VENTALORA_SOURCE_DIR "/tests/db/support/check_csv.py '" + file + "'";
    std::string output;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      ADD_FAILURE() << "cannot run python3";
      return nullptr;
    }
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << output;
    return status == 0 ? nlohmann::json::parse(output) : nlohmann::json(nullptr);
  }
};

// A numpunct that writes "12,5": the exports must not pick it up.
struct GermanNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(CsvExportTest, MatchesTheGoldenFileByteForByte) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
  const std::string text = export_ramp();
  std::locale::global(previous);
  testing::expect_golden(text, "session_export.csv");
}

TEST_F(CsvExportTest, PythonCsvReaderSeesTheHeaderTextsAndTwentySevenNumericFields) {
  const nlohmann::json summary = python_check(export_ramp());
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["rows"], 4);
  const auto header = summary["header"].get<std::vector<std::string>>();
  // Texts with commas, quotes and line feeds come back whole.
  EXPECT_NE(std::find(header.begin(), header.end(), "# Session: Ramp, 25 W/min"), header.end());
  EXPECT_NE(std::find(header.begin(), header.end(),
                      "# Description: First line\nsecond \"quoted\" line"),
            header.end());
  EXPECT_NE(std::find(header.begin(), header.end(), "# Person: Ada \"The Lungs\", Lovelace"),
            header.end());
  EXPECT_NE(std::find(header.begin(), header.end(), "# Power Device: KICKR, demo (demo)"),
            header.end());
}

TEST_F(CsvExportTest, VeryLongTextsWithLineBreaksStayOneHeaderRecord) {
  std::string name;
  for (int i = 0; i < 20000; ++i) name += "lap \"" + std::to_string(i) + "\",\r\n";
  Session s{.id = kRampId, .person_id = "x", .name = name, .activity_type = "running",
            .started_at = "2025-03-01 14:05:09", .status = "active"};
  const std::string text = session_csv(s, std::nullopt, {{.second = 1}}, "t");
  const nlohmann::json summary = python_check(text);
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["header"][2], "# Session: " + name);
  EXPECT_EQ(summary["rows"], 1);
}

TEST_F(CsvExportTest, OnlyTheExportTimeLineDiffersBetweenTwoExports) {
  auto later = export_session_csv(store, kRampId,
                                  testing::fixture_export_time() + std::chrono::microseconds(1500));
  ASSERT_TRUE(later) << later.error();
  const std::string first = export_ramp();
  const std::string stamp = "# Exported At: 2025-03-01T15:10:00.250+00:00\n";
  const std::string later_stamp = "# Exported At: 2025-03-01T15:10:00.251500+00:00\n";
  const std::size_t at = first.find(stamp);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(later->find(later_stamp), at);
  EXPECT_EQ(std::string(first).replace(at, stamp.size(), later_stamp), *later);
}

TEST_F(CsvExportTest, SessionWithoutPersonOrOptionalFieldsHasTheMinimalHeader) {
  exec("PRAGMA foreign_keys=OFF; "
       "INSERT INTO sessions (id, person_id, name, activity_type, started_at) VALUES "
       "('cccccccc-cccc-4ccc-8ccc-cccccccccccc', 'gone', 'Orphan', 'rest', '2025-01-01 00:00:00')");
  auto text = export_session_csv(store, "cccccccc-cccc-4ccc-8ccc-cccccccccccc",
                                 testing::fixture_export_time());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, std::string("# Ventalora Export v0.1.1-alpha.19\n"
                               "# Exported At: 2025-03-01T15:10:00.250+00:00\n"
                               "# Session: Orphan\n"
                               "# Activity: rest\n"
                               "# Date: 2025-01-01 00:00:00\n"
                               "# Breaths: 0\n"
                               "#\n") +
                       kCsvColumnLine + "\n");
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

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::vector<Case>{{"# Session: Ramp", "# Session: Ramp"},
                                         {"# a, b", "\"# a, b\""},
                                         {"# say \"hi\"", "\"# say \"\"hi\"\"\""},
                                         {"# one\ntwo", "\"# one\ntwo\""},
                                         {"# cr\r", "\"# cr\r\""},
                                         {"", ""}}) {
    std::string out;
    append_csv_field(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace ventalora::db
