// The updater against a feed served on 127.0.0.1 by the test, with a key pair
// made here: checks, the download's progress, and every way an install can
// fail, each leaving the installed program file as it was.
#include "platform/updater.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "platform/support/application.h"
#include "platform/support/http_server.h"
#include "support/minisign_keys.h"
#include "support/temp_dir.h"

namespace {

using namespace ventalora;
namespace vt = ventalora::testing;
using platform::Updater;
using vt::HttpResponse;
using vt::HttpServer;
using vt::MinisignKey;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Client and server share this thread, so waiting has to process events; a plain sleep would stop
// both. The condition is tested once more at the end, so work finished in the very last pass still
// counts even when the time is up.
template <class Pred>
bool wait_until(Pred done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

// Builds a manifest with a single platform entry, the one this program runs on, so the updater
// finds a release for itself on any machine. The arguments are inserted without JSON escaping and
// must hold no quotes, backslashes or line breaks.
std::string manifest(const QString& url, const std::string& signature, const char* version = "0.2.0") {
  return std::string(R"({"version":")") + version + R"(","notes":"## Faster start","pub_date":"2026-12-01T10:00:00Z",)" +
         R"("platforms":{")" + std::string(update::this_platform()) + R"(":{"url":")" + url.toStdString() +
         R"(","signature":")" + signature + R"("}}})";
}

// Gives each test its own directory with an installed program, its own server and its own key. The
// helpers turn the updater's callbacks into plain return values: check waits for a release,
// install waits for the outcome, and serve_and_install runs both against one file.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    program_ = dir_.path() / "ventalora";
    std::ofstream(program_, std::ios::binary) << kInstalled;
    std::filesystem::permissions(program_, std::filesystem::perms(0755));
  }

  // The installed version is older than the manifest's default 0.2.0, so a default manifest counts
  // as an update. Plain http has to be allowed for loopback because the test server speaks no TLS.
  // Tests change single fields of the returned copy.
  platform::UpdaterSettings settings(const std::string& key) {
    platform::UpdaterSettings s;
    s.endpoint = server_.url("/update/alpha.json");
    s.public_key = key;
    s.current_version = "0.1.1-alpha.19";
    s.program = program_;
    s.rules.allow_loopback_http = true;
    s.timeout_ms = 5000;
    return s;
  }

  std::expected<std::optional<update::Release>, std::string> check(Updater& updater, const char* channel = "alpha") {
    // Two layers of emptiness are kept apart here: the outer optional is empty until the callback
    // runs, while an empty release inside a successful result means there is nothing newer.
    std::optional<std::expected<std::optional<update::Release>, std::string>> result;
    updater.check(channel, [&](auto r) { result = std::move(r); });
    EXPECT_TRUE(wait_until([&] { return result.has_value(); }));
    return result.value_or(std::unexpected(std::string("no answer")));
  }

  struct Install {
    std::expected<void, std::string> result;
    std::vector<Updater::Progress> events;
  };
  Install install(Updater& updater, const update::Release& release) {
    // Starts out as an error, so an install whose callback never runs cannot pass for a success.
    Install out{std::unexpected(std::string("no answer")), {}};
    bool done = false;
    updater.download_and_install(
        release, [&](const Updater::Progress& p) { out.events.push_back(p); },
        [&](std::expected<void, std::string> r) {
          out.result = std::move(r);
          done = true;
        });
    EXPECT_TRUE(wait_until([&] { return done; }));
    return out;
  }

  // Serves `file` with a manifest signed by `signer`, checks and installs it.
  Install serve_and_install(const QByteArray& file, const std::string& signature, HttpResponse response = {}) {
    // An empty response body stands for the file itself. The truncated case brings its own 1000
    // bytes and the server error its own "boom", and those are sent unchanged.
    response.body = response.body.isEmpty() ? file : response.body;
    server_.serve("/release.bin", response);
    // Serving a path again replaces its earlier response, which lets a loop of cases reuse the
    // same two paths.
    server_.serve("/update/alpha.json", {200, QByteArray::fromStdString(manifest(server_.url("/release.bin"), signature))});
    // The updater knows only the fixture's key, whatever key made the signature; this is how the
    // wrong key case gets refused.
    Updater updater(settings(key_.public_key()));
    auto found = check(updater);
    EXPECT_TRUE(found.has_value() && found->has_value()) << (found ? "none" : found.error());
    // A failed EXPECT does not leave the function, so this return is what prevents reading a
    // release that isn't there.
    if (!found || !*found) return {std::unexpected(std::string("no release")), {}};
    return install(updater, **found);
  }

  // The application object first: the server below needs it.
  QCoreApplication& app_ = vt::application();
  static constexpr const char* kInstalled = "#!/bin/sh\necho installed program\n";
  vt::TempDir dir_;
  std::filesystem::path program_;
  HttpServer server_;
  MinisignKey key_;
  // 27 bytes of script and 300000 of filler make 300027 bytes, far more than the 1000 that the
  // truncated case sends.
  QByteArray release_ = QByteArray("#!/bin/sh\necho new release\n") + QByteArray(300000, 'r');
};

std::string sign(const MinisignKey& key, const QByteArray& bytes) {
  return key.sign(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

TEST_F(UpdaterTest, UpToDateWhenTheFeedOffersNoNewerVersion) {
  server_.serve("/update/alpha.json", {200, QByteArray::fromStdString(manifest(server_.url("/r"), "c2ln", "0.1.1-alpha.19"))});
  Updater updater(settings(key_.public_key()));
  // The channel travels in a request header, not in the address: "stable" is asked for here while
  // the endpoint stays the same. The single recorded request shows that a check alone downloads no
  // release.
  const auto r = check(updater, "stable");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->has_value());
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].at("x-update-channel"), "stable");
}

TEST_F(UpdaterTest, FindsANewerVersionWithItsNotes) {
  server_.serve("/update/alpha.json", {200, QByteArray::fromStdString(manifest(server_.url("/r"), "c2ln"))});
  Updater updater(settings(key_.public_key()));
  // The signature in this manifest was not made by the fixture's key, yet the check succeeds:
  // signatures matter at install time only.
  const auto r = check(updater);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->version, "0.2.0");
  EXPECT_EQ((*r)->notes, "## Faster start");
  EXPECT_EQ(server_.requests()[0].at("x-update-channel"), "alpha");
}

TEST_F(UpdaterTest, AGoodSignatureInstallsAfterProgressInOrder) {
  const Install r = serve_and_install(release_, sign(key_, release_));
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_EQ(read_file(program_), release_.toStdString());

  // One started, at least one progress and one finished event. This has to be an ASSERT, because
  // front and back need a list that is not empty.
  ASSERT_GE(r.events.size(), 3u);
  EXPECT_EQ(r.events.front().kind, Updater::Progress::Kind::started);
  EXPECT_EQ(r.events.front().length, static_cast<std::uint64_t>(release_.size()));
  EXPECT_EQ(r.events.back().kind, Updater::Progress::Kind::finished);
  std::uint64_t received = 0;
  // Skips the first and last events: of five, it visits 1, 2 and 3. Each progress event carries
  // the size of its own piece rather than a running total, so the pieces must add up to the whole
  // file.
  for (std::size_t i = 1; i + 1 < r.events.size(); ++i) {
    EXPECT_EQ(r.events[i].kind, Updater::Progress::Kind::progress);
    received += r.events[i].length;
  }
  EXPECT_EQ(received, static_cast<std::uint64_t>(release_.size()));
}

TEST_F(UpdaterTest, EveryFailureIsClearAndLeavesTheInstalledFileAlone) {
  const MinisignKey other_key(0x42);
  QByteArray tampered = release_;
  // Position 100 lies in the filler, so one 'r' changes and the length stays the same. Only the
  // signature can reveal the difference.
  tampered[100] = 'X';
  struct Case {
    const char* name;
    QByteArray served;
    std::string signature;
    HttpResponse response;
    std::string error;
  };
  // The truncated case announces 300027 bytes, sends 1000 and hangs up, so its error has to name
  // both numbers. In the first two cases the download itself is complete and the signature check
  // is what fails.
  const Case cases[] = {
      {"tampered file", tampered, sign(key_, release_), {}, "The update's signature does not match the downloaded file"},
      {"wrong key", release_, sign(other_key, release_), {}, "The update's signature does not match the downloaded file"},
      {"truncated download", release_, sign(key_, release_),
       {200, release_.left(1000), static_cast<std::uint64_t>(release_.size())},
       "The update download ended early: 1000 of " + std::to_string(release_.size()) + " bytes arrived"},
      {"server error", release_, sign(key_, release_), {500, "boom"},
       "The update server answered 500 Server Error for the update"},
      {"malformed signature", release_, "bm90IGEgc2lnbmF0dXJl", {},
       "The update's signature is malformed: not a minisign signature file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Install r = serve_and_install(c.served, c.signature, c.response);
    ASSERT_FALSE(r.result.has_value());
    if (!c.error.empty()) {
      EXPECT_EQ(r.result.error(), c.error);
    } else {
      EXPECT_FALSE(r.result.error().empty());
    }
    EXPECT_EQ(read_file(program_), kInstalled);
    // The program must be the only entry in its directory: a failed install may not leave a
    // partial download next to it. The cases share this directory, so a leftover from one would
    // also fail the next.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "left a file beside";
  }
}

TEST_F(UpdaterTest, AnEndlessDownloadStopsAtTheCap) {
  // Without a Content-Length the updater can't refuse the size up front and has to count what
  // arrives. Sixteen of these 64 KiB pieces reach the 1 MiB cap set below.
  server_.serve("/release.bin", {200, QByteArray(64 * 1024, 'e'), std::nullopt, true});
  server_.serve("/update/alpha.json", {200, QByteArray::fromStdString(manifest(server_.url("/release.bin"), sign(key_, release_)))});
  auto s = settings(key_.public_key());
  s.max_download_bytes = 1024 * 1024;
  Updater updater(s);
  const auto found = check(updater);
  ASSERT_TRUE(found.has_value() && found->has_value());
  const Install r = install(updater, **found);
  ASSERT_FALSE(r.result.has_value());
  EXPECT_EQ(r.result.error(), "The update download is larger than the 1 MiB an update may have");
  EXPECT_EQ(read_file(program_), kInstalled);
}

TEST_F(UpdaterTest, FeedFailuresAreClearTexts) {
  // A port nobody listens on.
  QTcpServer closed;
  // Port 0 lets the system pick a free port. Closing the listener afterwards leaves a port number
  // that refuses connections.
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();

  server_.serve("/update/alpha.json", {200, "<html>not json</html>"});
  server_.serve("/broken.json", {503, "down"});
  // The exception for loopback http must not reach other hosts: this manifest arrives over
  // loopback, but the download address in it is still refused.
  server_.serve("/insecure.json", {200, QByteArray::fromStdString(manifest("http://updates.example.org/r.bin", "c2ln"))});
  struct Case {
    QString endpoint;
    std::string key;
    std::string error_start;
  };
  const Case cases[] = {
      {server_.url("/update/alpha.json"), key_.public_key(), "The update manifest is not valid JSON"},
      {server_.url("/broken.json"), key_.public_key(), "The update server answered 503"},
      {server_.url("/insecure.json"), key_.public_key(),
       "The update manifest's download address is not an https address: http://updates.example.org/r.bin"},
      {QStringLiteral("http://127.0.0.1:%1/update/alpha.json").arg(port), key_.public_key(),
       "Could not fetch the update manifest: Connection refused"},
      {server_.url("/update/alpha.json"), "", platform::kNoUpdateKeyText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint.toStdString());
    auto s = settings(c.key);
    s.endpoint = c.endpoint;
    Updater updater(s);
    const auto r = check(updater);
    ASSERT_FALSE(r.has_value());
    // Compares only the start, which leaves room for details after it, such as where the JSON
    // parser stopped.
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
  }
}

TEST_F(UpdaterTest, ABuildWithoutAKeyInstallsNothing) {
  Updater updater(settings(""));
  // The release is filled in by hand, without a check, so install itself has to refuse. The empty
  // request list below shows that it does so before any download begins.
  const Install r = install(updater, {"0.2.0", std::nullopt, std::nullopt, server_.url("/r").toStdString(), "c2ln"});
  ASSERT_FALSE(r.result.has_value());
  EXPECT_EQ(r.result.error(), platform::kNoUpdateKeyText);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(read_file(program_), kInstalled);
}

}  // namespace
