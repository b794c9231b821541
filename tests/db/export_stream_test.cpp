// The exports written piece by piece, as into a file: the same bytes as the
// commands' texts, handed on while the rows are read, and every failure (of
// the store or of the writer) stops them with its own text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/csv_export.h"
#include "db/export_sink.h"
#include "db/json_export.h"
#include "db/support/export_fixture.h"
#include "db/support/store_fixture.h"

namespace ventalora::db {
namespace {

using testing::kRampId;
using Now = std::chrono::system_clock::time_point;

struct Format {
  const char* name;
  std::expected<std::string, std::string> (*text)(const Store&, const std::string&, Now);
  std::expected<void, std::string> (*write)(const Store&, const std::string&, Now, ExportSink&);
};

const Format kFormats[] = {
    {"csv", export_session_csv, write_session_csv},
    {"json", export_session_json, write_session_json},
};

class ExportStreamTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    testing::write_export_fixture(path);
  }

  // The pieces a writer receives when `format` exports `id` in pieces of `piece_bytes`.
  std::expected<std::vector<std::string>, std::string> pieces(const Format& format, const std::string& id,
                                                             std::size_t piece_bytes) {
    std::vector<std::string> out;
    ExportSink sink(
        [&](std::string_view piece) -> std::expected<void, std::string> {
          out.emplace_back(piece);
          return {};
        },
        piece_bytes);
    auto written = format.write(store, id, testing::fixture_export_time(), sink);
    if (!written) return std::unexpected(written.error());
    return out;
  }
};

TEST_F(ExportStreamTest, PiecesOfAnySizeMakeTheCommandsText) {
  // More rows than the fixture's few, so pieces end inside and between records.
  std::vector<RawSample> samples;
  for (int i = 0; i < 500; ++i) samples.push_back({.t_ms = i, .dev_t_ms = 10'000 + i, .o2_pct = 20.5 + i * 1e-3});
  ok(store.insert_raw_samples(kRampId, samples));
  for (int i = 0; i < 300; ++i) ok(store.insert_reading({.session_id = kRampId, .second = 100 + i, .rer = 0.8125}));

  for (const Format& format : kFormats) {
    const std::string text = ok(format.text(store, kRampId, testing::fixture_export_time()));
    for (std::size_t piece_bytes : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, ExportSink::kPieceBytes}) {
      SCOPED_TRACE(std::string(format.name) + " in pieces of " + std::to_string(piece_bytes));
      const std::vector<std::string> got = ok(pieces(format, kRampId, piece_bytes));
      std::string joined;
      for (const std::string& p : got) joined += p;
      EXPECT_EQ(joined, text);
      // Handed on as soon as a piece is full: never more than a piece and one record held.
      ASSERT_FALSE(got.empty());
      for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_GE(got[i].size(), piece_bytes);
        EXPECT_LT(got[i].size(), piece_bytes + 2048) << "piece " << i;
      }
      if (piece_bytes < text.size() / 4) EXPECT_GT(got.size(), 4u);
    }
  }
}

TEST_F(ExportStreamTest, AFailingWriterStopsTheExportWithItsText) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    int calls = 0;
    ExportSink sink(
        [&](std::string_view) -> std::expected<void, std::string> {
          if (++calls == 2) return std::unexpected(std::string("No space left on device"));
          return {};
        },
        64);
    auto written = format.write(store, kRampId, testing::fixture_export_time(), sink);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No space left on device");
    EXPECT_EQ(calls, 2);
  }
}

TEST_F(ExportStreamTest, StoreFailuresAnswerTheirTextsAndAnUnknownSessionWritesNothing) {
  std::vector<std::string> written;
  ExportSink sink([&](std::string_view p) -> std::expected<void, std::string> {
    written.emplace_back(p);
    return {};
  });
  for (const Format& format : kFormats) {
    auto missing = format.write(store, "no-such-id", testing::fixture_export_time(), sink);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Session not found");
  }
  EXPECT_TRUE(written.empty());

  // Each table the exports read, gone in turn (the JSON export reads the
  // analyser events, then the raw samples, then the readings).
  struct Step {
    const char* drop;
    const char* csv_error;
    const char* json_error;
  };
  const Step steps[] = {
      {"session_readings", "no such table: session_readings", "no such table: session_readings"},
      {"session_raw_samples", "no such table: session_readings", "no such table: session_raw_samples"},
      {"session_analyzer_events", "no such table: session_readings", "no such table: session_analyzer_events"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.drop);
    exec(std::string("PRAGMA foreign_keys=OFF; DROP TABLE ") + step.drop);
    auto csv = pieces(kFormats[0], kRampId, 16);
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error(), step.csv_error);
    auto json = pieces(kFormats[1], kRampId, 16);
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error(), step.json_error);
  }
}

}  // namespace
}  // namespace ventalora::db
