// The page's calls to the program itself: the version, the link opener with
// its rule, and the updater's check and install with their progress events.
#include "platform/plugins.h"

#include <fstream>
#include <iterator>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/support/application.h"
#include "platform/support/http_server.h"
#include "support/minisign_keys.h"
#include "support/recorded_events.h"
#include "support/temp_dir.h"
#include "update/manifest.h"

namespace {

using namespace ventalora;
namespace vt = ventalora::testing;

struct Answer {
  bool ok = false;
  std::string text;
};

// Joins an updater, a restart and the plugin calls around a temporary program file and a local
// server. Members are destroyed in reverse order, so `calls_` goes before the updater and restart
// it was built from, and the application object goes out of use last.
class PluginCallsTest : public ::testing::Test {
 protected:
  PluginCallsTest() {
    program_ = dir_.path() / "ventalora";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the updater is given its path.
    std::ofstream(program_) << "old";
    platform::UpdaterSettings s;
    s.endpoint = server_.url("/update/alpha.json");
    s.public_key = key_.public_key();
    s.current_version = "0.1.1-alpha.19";
    s.program = program_;
    // The endpoint comes from the local test server, so the rule for loopback HTTP has to be on.
    s.rules.allow_loopback_http = true;
    updater_ = std::make_unique<platform::Updater>(s);
    // Closing only counts here, which keeps the test process alive through a restart.
    restart_ = std::make_unique<platform::Restart>(program_, [this] { ++closed_; });
    calls_ = std::make_unique<platform::PluginCalls>(*updater_, *restart_, events_);
  }

  // Turns the callback into a return value by running Qt's event loop for up to ten seconds. A
  // call that stays unanswered also has `ok` false, and only the text "no answer" tells it from a
  // refusal.
  Answer call(const char* name, const char* args = "{}") {
    std::optional<Answer> answer;
    const bool handled = calls_->invoke(name, args, [&](bool ok, std::string text) { answer = Answer{ok, text}; });
    EXPECT_TRUE(handled) << name;
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return answer.value_or(Answer{false, "no answer"});
  }

  // The application object first: the server below needs it.
  QCoreApplication& app_ = vt::application();
  vt::TempDir dir_;
  std::filesystem::path program_;
  vt::HttpServer server_;
  vt::MinisignKey key_;
  std::shared_ptr<vt::RecordedEvents> events_ = std::make_shared<vt::RecordedEvents>();
  std::unique_ptr<platform::Updater> updater_;
  std::unique_ptr<platform::Restart> restart_;
  std::unique_ptr<platform::PluginCalls> calls_;
  int closed_ = 0;
};

TEST_F(PluginCallsTest, CommandsAreLeftToTheCommandTable) {
  // A false return means the name was not taken, and the callback must stay untouched. Names
  // starting with "plugin:" are taken even when unknown and get an error answer, as the next call
  // shows.
  EXPECT_FALSE(calls_->invoke("list_persons", "{}", [](bool, std::string) { FAIL() << "answered"; }));
  const Answer unknown = call("plugin:shell|execute");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Command plugin:shell|execute not found");
  const Answer version = call("plugin:app|version");
  EXPECT_TRUE(version.ok);
  // Answers are JSON text, hence the quotes within the string.
  EXPECT_EQ(version.text, "\"0.1.1-alpha.19\"");
}

TEST_F(PluginCallsTest, LinksOpenOnlyByTheRule) {
  const std::string record = (dir_.path() / "links.txt").string();
  qputenv("VENTALORA_OPENED_LINKS_FILE", QByteArray::fromStdString(record));
  struct Case {
    const char* args;
    bool ok;
    std::string error;
  };
  // Plain http passes for localhost but not for another host, and other schemes are refused. A
  // missing `url` and one that is not a string give the same argument error.
  const Case cases[] = {
      {R"({"url":"https://ventalora.org/notes"})", true, ""},
      {R"({"url":"http://localhost:8080/docs"})", true, ""},
      {R"({"url":"http://example.org/"})", false, "Not allowed to open http://example.org/"},
      {R"({"url":"file:///etc/passwd"})", false, "Not allowed to open file:///etc/passwd"},
      {R"({"url":"mailto:a@example.org"})", false, "Not allowed to open mailto:a@example.org"},
      {R"({"url":"https://ventalora.org/a b"})", false, "Not allowed to open "},
      {R"({"url":5})", false, "invalid args `url` for command `open_url`"},
      {R"({})", false, "invalid args `url` for command `open_url`"},
  };
  for (const Case& c : cases) {
    const Answer a = call("plugin:opener|open_url", c.args);
    EXPECT_EQ(a.ok, c.ok) << c.args;
    if (!c.ok) {
      // Only the start is compared: for the address with a space, the expected text ends before
      // the address itself.
      EXPECT_TRUE(a.text.starts_with(c.error)) << c.args << ": " << a.text;
    }
  }
  // The environment belongs to the whole process, so the variable must not outlast this test.
  qunsetenv("VENTALORA_OPENED_LINKS_FILE");
  std::ifstream in(record);
  const std::string opened{std::istreambuf_iterator<char>(in), {}};
  // Exactly the two accepted links were recorded, so the refused ones were not opened.
  EXPECT_EQ(opened, "https://ventalora.org/notes\nhttp://localhost:8080/docs\n");
}

TEST_F(PluginCallsTest, CheckThenInstallByIdWithProgressEvents) {
  const std::string release = "#!/bin/sh\necho new\n";
  server_.serve("/release.bin", {200, QByteArray::fromStdString(release)});
  // The manifest is keyed by the platform the test runs on, and its signature is made over the
  // release bytes with the key whose public half the updater holds.
  server_.serve("/update/alpha.json",
                {200, QByteArray::fromStdString(std::string(R"({"version":"0.2.0","notes":"<b>n</b>","platforms":{")") +
                                                std::string(update::this_platform()) + R"(":{"url":")" +
                                                server_.url("/release.bin").toStdString() + R"(","signature":")" +
                                                key_.sign(release) + R"("}}})")});

  // Ids come from a check: before the first one, even the id 1 that it will hand out is refused.
  EXPECT_EQ(call("plugin:updater|download_and_install", R"({"rid":1})").text,
            "The update to install is no longer known; check for updates again");
  const Answer found = call("plugin:updater|check", R"({"channel":"alpha"})");
  ASSERT_TRUE(found.ok) << found.text;
  // The manifest gives no date, so `date` is null, and its notes come back unchanged as `body`.
  EXPECT_EQ(found.text, R"({"rid":1,"version":"0.2.0","currentVersion":"0.1.1-alpha.19","date":null,"body":"<b>n</b>"})");

  const Answer installed = call("plugin:updater|download_and_install", R"({"rid":1})");
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(installed.text, "null");
  const auto progress = events_->named("update-download");
  ASSERT_EQ(progress.size(), 3u);
  // The script is 10 bytes up to its first newline and 9 after it, 19 in all. It arrives as one
  // chunk, so there is a single Progress event of the full length.
  EXPECT_EQ(progress[0].payload, R"({"event":"Started","data":{"contentLength":19}})");
  EXPECT_EQ(progress[1].payload, R"({"event":"Progress","data":{"chunkLength":19}})");
  EXPECT_EQ(progress[2].payload, R"({"event":"Finished"})");
  std::ifstream in(program_);
  // The file that held "old" now has the release's exact bytes.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), release);

  // A release is installed once; the page restarts the program afterwards.
  EXPECT_FALSE(call("plugin:updater|download_and_install", R"({"rid":1})").ok);
  EXPECT_TRUE(call("plugin:process|restart").ok);
  // Lets work that the restart left in the event queue run before the counter is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(restart_->requested());
  EXPECT_EQ(closed_, 1);
}

}  // namespace
