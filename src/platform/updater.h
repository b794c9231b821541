#pragma once
// The program's updater: asks the update feed for a newer release, downloads
// it with Qt Network, checks its minisign signature and puts it in place of
// the program file (src/update holds the rules; this class does the network
// part). Every answer arrives once, on the thread that owns the updater.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "update/download_budget.h"
#include "update/manifest.h"

class QNetworkAccessManager;

namespace ventalora::platform {

struct UpdaterSettings {
  QString endpoint;              // address of the manifest
  std::string public_key;        // base64 text of the minisign public-key file; empty: no updates
  std::string current_version;   // the running program's version
  std::filesystem::path program; // the program file an install replaces
  update::FeedRules rules;       // platform key, whether the feed is a local test feed
  int timeout_ms = 30000;        // no data for this long ends a request
  std::uint64_t max_download_bytes = update::kMaxUpdateBytes;
};

// The build's settings, the running program's file, and, when the
// environment names a test feed on 127.0.0.1 (VENTALORA_UPDATE_TEST_ENDPOINT
// with VENTALORA_UPDATE_TEST_PUBLIC_KEY), that feed and its key instead.
UpdaterSettings updater_settings(const std::filesystem::path& program);

// The text of every refusal by a build that trusts no signing key.
inline constexpr char kNoUpdateKeyText[] =
    "This build of Ventalora has no update signing key, so it cannot check for or install updates";

class Updater : public QObject {
 public:
  struct Progress {
    enum class Kind { started, progress, finished } kind;
    std::uint64_t length = 0;  // started: the announced total (0 when unknown); progress: this piece
  };
  using CheckDone = std::function<void(std::expected<std::optional<update::Release>, std::string>)>;
  using ProgressFn = std::function<void(const Progress&)>;
  using InstallDone = std::function<void(std::expected<void, std::string>)>;

  explicit Updater(UpdaterSettings settings, QObject* parent = nullptr);

  // Fetches the manifest, sending the channel in the header "x-update-channel".
  void check(const QString& channel, CheckDone done);

  // Downloads the release, reporting "Started", each piece and "Finished",
  // verifies it, and replaces the program file. A second download while one
  // runs is refused.
  void download_and_install(const update::Release& release, ProgressFn progress, InstallDone done);

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  QNetworkAccessManager* network_;
  bool downloading_ = false;
};

}  // namespace ventalora::platform
