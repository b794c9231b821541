// Session exports saved by the back end into the Downloads folder: the
// command's bytes under the session list's name, never replacing a file, no
// file at all after a failure; and save_session_export through the
// dispatcher, off the calling thread.
#include "app/commands/session_export_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/support/store_commands_fixture.h"
#include "db/csv_export.h"
#include "db/json_export.h"
#include "db/store.h"
#include "runtime/runtime.h"

namespace ventalora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fixture fills a store with one session whose texts and values are awkward to export, and the
// tests save it into a Downloads folder below the test directory. The first tests call the file
// writer directly and compare its output with the exporters' own text, then check name clashes and
// failures. The derived fixture sends the same request through the dispatcher, where a runtime
// does the work and the answer has to be waited for. The direct tests share one time point, so
// that separate exports of the session can be compared byte for byte.
class SessionExportFileTest : public StoreCommandsTest {
 protected:
  SessionExportFileTest() {
    // The comma and the quotes force quoting in CSV and escaping in JSON.
    const std::string person = create("Ada, \"the\" athlete");
    // The name holds a line break, and the protocol config has unsorted keys, a trailing zero and
    // nested values.
    auto s = store.create_session({.person_id = person, .name = "Ramp\nline two", .activity_type = "cycling",
                                   .protocol_config = R"({"b":1,"a":[1.50,{"z":null}]})"});
    EXPECT_TRUE(s) << s.error();
    session = s->id;
    for (int i = 0; i < 200; ++i) {
      // Seconds run from 0 to 398 in steps of two, and every third reading, starting with the
      // first, has no rer, so both formats also meet missing values.
      EXPECT_TRUE(store.insert_reading({.session_id = session, .second = i * 2, .vo2_ml_min = 1500.25 + i,
                                        .rer = i % 3 ? std::optional<double>(0.8125) : std::nullopt}));
    }
    std::vector<db::RawSample> samples;
    for (int i = 0; i < 600; ++i) samples.push_back({.t_ms = i * 33, .dev_t_ms = 7 + i * 33, .o2_pct = 20.9 - i * 1e-3});
    EXPECT_TRUE(store.insert_raw_samples(session, samples));
    EXPECT_TRUE(store.insert_analyser_event(session, {.t_ms = 5, .analyzer = "kvx1", .kind = "status", .message = "ok"}));
  }

  // A folder that does not exist counts as empty, because directory_iterator would throw on it.
  std::set<std::string> names() const {
    std::set<std::string> out;
    if (!fs::exists(downloads)) return out;
    for (const auto& entry : fs::directory_iterator(downloads)) out.insert(entry.path().filename().string());
    return out;
  }
  // Binary mode keeps line ends as they were written, which the byte comparison needs. A file that
  // cannot be opened reads as an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(downloads / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  db::Store store{db_path};
  std::string session;
  // The fixture only names this folder and does not create it, so the tests can tell whether a
  // save did.
  fs::path downloads = dir / "home" / "Downloads";
  // Taken once per test, so that the saved file and the text it is compared with are made for the
  // same moment.
  const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

TEST_F(SessionExportFileTest, TheFileHoldsTheCommandsTextUnderTheListsName) {
  struct Case {
    app::ExportFormat format;
    const char* extension;
    std::expected<std::string, std::string> (*text)(const db::Store&, const std::string&,
                                                   std::chrono::system_clock::time_point);
  };
  for (const Case& c : {Case{app::ExportFormat::csv, ".csv", db::export_session_csv},
                        Case{app::ExportFormat::json, ".json", db::export_session_json}}) {
    SCOPED_TRACE(c.extension);
    // Small pieces: the file is written in many of them.
    auto name = app::save_session_export_file(store, downloads, session, c.format, now, 1000);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "ventalora-session-" + session + c.extension);
    const auto expected = c.text(store, session, now);
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_EQ(read(*name), *expected);
  }
  // Exactly the two exports remain, with no temporary file beside them.
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(SessionExportFileTest, AnExistingFileKeepsItsNameAndTheExportTakesTheNextFreeOne) {
  fs::create_directories(downloads);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first export looks for a free name.
  std::ofstream(downloads / ("ventalora-session-" + session + ".csv")) << "keep me";
  auto first = app::save_session_export_file(store, downloads, session, app::ExportFormat::csv, now);
  auto second = app::save_session_export_file(store, downloads, session, app::ExportFormat::csv, now);
  // The number goes before the extension and counts up from 1, so the second export skips both the
  // plain name and " (1)".
  EXPECT_EQ(first.value(), "ventalora-session-" + session + " (1).csv");
  EXPECT_EQ(second.value(), "ventalora-session-" + session + " (2).csv");
  EXPECT_EQ(read("ventalora-session-" + session + ".csv"), "keep me");
  EXPECT_EQ(read(*first), read(*second));
}

TEST_F(SessionExportFileTest, AFailedExportLeavesNoFile) {
  auto missing = app::save_session_export_file(store, downloads, "no-such-id", app::ExportFormat::json, now);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Session not found");
  // An unknown session fails before the folder is created.
  EXPECT_FALSE(fs::exists(downloads));

  // The store fails after the first pieces are written: the raw samples are
  // read, the readings are gone.
  exec("DROP TABLE session_readings");
  // Pieces of 100 make the writer put data out before it reaches the dropped table, so each format
  // has a partly written file to remove.
  for (auto format : {app::ExportFormat::csv, app::ExportFormat::json}) {
    auto broken = app::save_session_export_file(store, downloads, session, format, now, 100);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "no such table: session_readings");
  }
  EXPECT_TRUE(names().empty());
}

class SaveSessionExportCommandTest : public SessionExportFileTest {
 protected:
  SaveSessionExportCommandTest() {
    ctx.runtime = &runtime;
    // The folder is looked up on each call, so a test can replace this function between two saves.
    ctx.state->downloads_dir = [this]() -> std::expected<fs::path, std::string> { return downloads; };
  }

  // The save runs on the runtime's threads, so the answer may come after invoke_handler returns.
  // If none arrives, a failed answer is returned, since front() on an empty list is undefined.
  Answer save(const json& args) {
    CallRecorder rec;
    app::invoke_handler(ctx, "save_session_export", args.dump(), rec.responder());
    const auto answers = rec.wait_for(1);
    return answers.empty() ? Answer{false, "no answer"} : answers.front();
  }

  runtime::Runtime runtime{2, 1};
};

TEST_F(SaveSessionExportCommandTest, AnswersTheNameOfTheFileWritten) {
  const Answer json_saved = save({{"sessionId", session}, {"format", "json"}});
  ASSERT_TRUE(json_saved.ok) << json_saved.text;
  // The answer is a JSON string, so parsing removes its quotes before the name is used as a path.
  const std::string name = json::parse(json_saved.text).get<std::string>();
  EXPECT_EQ(name, "ventalora-session-" + session + ".json");
  const json doc = json::parse(read(name));
  EXPECT_EQ(doc["raw_samples"].size(), 600u);
  EXPECT_EQ(doc["session"]["id"], session);

  const Answer csv_saved = save({{"sessionId", session}, {"format", "csv"}});
  ASSERT_TRUE(csv_saved.ok) << csv_saved.text;
  EXPECT_EQ(json::parse(csv_saved.text), "ventalora-session-" + session + ".csv");
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(SaveSessionExportCommandTest, Refusals) {
  EXPECT_EQ(save({{"sessionId", session}, {"format", "xml"}}).text,
            "Unknown export format \"xml\" (expected \"csv\" or \"json\")");
  // Format names are compared with case, so "CSV" is refused like any unknown format.
  EXPECT_EQ(save({{"sessionId", session}, {"format", "CSV"}}).text,
            "Unknown export format \"CSV\" (expected \"csv\" or \"json\")");
  EXPECT_EQ(save({{"sessionId", "no-such-id"}, {"format", "csv"}}).text, "Session not found");

  ctx.state->downloads_dir = []() -> std::expected<fs::path, std::string> {
    return std::unexpected(std::string("No Downloads folder is known for this user"));
  };
  EXPECT_EQ(save({{"sessionId", session}, {"format", "csv"}}).text, "No Downloads folder is known for this user");
  // With no lookup function set, the command gives the same text as a lookup that fails, instead
  // of calling an empty function.
  ctx.state->downloads_dir = nullptr;
  EXPECT_EQ(save({{"sessionId", session}, {"format", "csv"}}).text, "No Downloads folder is known for this user");
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace ventalora::test
