/*
 * Takes an update from feed to program file in two separate steps, both driven by Qt network
 * signals. check() gathers the manifest in memory and has newer_release() judge it;
 * download_and_install() first refuses what could not be installed, then collects the release
 * under a download budget. Only after the request has finished without failure are the bytes
 * verified and handed to replace_program_file(). State that outlasts a call sits in shared
 * pointers held by the signal handlers, while downloading_ admits one download at a time.
 */
#include "platform/updater.h"

#include <memory>
#include <span>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "build_settings.h"
#include "update/download_budget.h"
#include "update/install.h"
#include "update/minisign.h"
#include "version.h"

namespace ventalora::platform {

namespace {

QNetworkRequest request_for(const QString& address, int timeout_ms) {
  QNetworkRequest request{QUrl(address)};
  request.setTransferTimeout(timeout_ms);
  // Follows redirects but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setRawHeader("Accept", "application/json, application/octet-stream");
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Ventalora/%1").arg(kAppVersion));
  return request;
}

// A failed request as the interface shows it; none when it succeeded.
std::optional<std::string> request_failure(QNetworkReply* reply, std::string_view what) {
  // The status is looked at before error(), since Qt reports a 404 as an error too; this way the
  // text reads "The update server answered 404 Not Found for the update manifest".
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() >= 400) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return "The update server answered " + std::to_string(status.toInt()) +
           (reason.isEmpty() ? std::string() : " " + reason.toStdString()) + " for the " + std::string(what);
  }
  if (reply->error() != QNetworkReply::NoError) {
    return "Could not fetch the " + std::string(what) + ": " + reply->errorString().toStdString();
  }
  return std::nullopt;
}

std::optional<std::string> environment(const char* name) {
  const QByteArray value = qgetenv(name);
  // A variable that is set but empty counts as not set.
  if (value.isEmpty()) return std::nullopt;
  return value.toStdString();
}

}  // namespace

UpdaterSettings updater_settings(const std::filesystem::path& program) {
  UpdaterSettings s;
  s.endpoint = QString::fromUtf8(build::kUpdateEndpoint);
  s.public_key = build::kUpdatePublicKey;
  s.current_version = kAppVersion;
  s.program = program;
  // A test feed: only on the loopback address, and only with the key its
  // releases are signed with. Whoever can set this program's environment can
  // already replace its file, which an install needs writable anyway.
  const auto endpoint = environment("VENTALORA_UPDATE_TEST_ENDPOINT");
  const auto key = environment("VENTALORA_UPDATE_TEST_PUBLIC_KEY");
  const update::FeedRules loopback{std::string(update::this_platform()), true};
  if (endpoint && key && endpoint->starts_with("http://127.0.0.1") &&
      update::is_allowed_download_url(*endpoint, loopback)) {
    // Address and key change together; with only one of the two variables set, the build's own
    // pair stays.
    s.endpoint = QString::fromStdString(*endpoint);
    s.public_key = *key;
    s.rules.allow_loopback_http = true;
  }
  return s;
}

Updater::Updater(UpdaterSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this)) {}

void Updater::check(const QString& channel, CheckDone done) {
  // The refusals before the request call done before check() returns; later answers come through
  // the finished signal.
  if (settings_.public_key.empty()) return done(std::unexpected(std::string(kNoUpdateKeyText)));
  if (auto key = update::parse_public_key(settings_.public_key); !key) return done(std::unexpected(key.error()));

  QNetworkRequest request = request_for(settings_.endpoint, settings_.timeout_ms);
  request.setRawHeader("x-update-channel", channel.toUtf8());
  QNetworkReply* reply = network_->get(request);
  // A manifest is small; a feed that sends more is not one.
  constexpr qint64 kMaxManifestBytes = 1024 * 1024;
  // Shared by the two handlers below, which run after check() has returned.
  auto body = std::make_shared<QByteArray>();
  auto refused = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refused] {
    body->append(reply->readAll());
    // Exactly 1048576 bytes still pass. The flag is set before abort(), because abort() emits
    // finished() and that handler must already see it.
    if (body->size() > kMaxManifestBytes && !*refused) {
      *refused = true;
      reply->abort();
    }
  });
  // With this object as the context, done does not run once the updater has been destroyed.
  connect(reply, &QNetworkReply::finished, this, [this, reply, body, refused, done = std::move(done)] {
    reply->deleteLater();
    // Tested first, because the abort would otherwise be reported as a failed fetch.
    if (*refused) return done(std::unexpected(std::string("The update manifest is larger than 1 MiB")));
    if (auto failed = request_failure(reply, "update manifest")) return done(std::unexpected(*failed));
    body->append(reply->readAll());
    done(update::newer_release(std::string_view(body->constData(), static_cast<std::size_t>(body->size())),
                               settings_.current_version, settings_.rules));
  });
}

void Updater::download_and_install(const update::Release& release, ProgressFn progress, InstallDone done) {
  if (downloading_) return done(std::unexpected(std::string("An update is already being downloaded")));
  if (settings_.public_key.empty()) return done(std::unexpected(std::string(kNoUpdateKeyText)));
  auto key = update::parse_public_key(settings_.public_key);
  if (!key) return done(std::unexpected(key.error()));
  auto signature = update::parse_signature(release.signature);
  if (!signature) return done(std::unexpected(signature.error()));
  if (!update::is_allowed_download_url(release.url, settings_.rules)) {
    return done(std::unexpected("The update's download address is not an https address: " + release.url));
  }
  // No download when the result could not be put in place.
  if (auto ok = update::check_replaceable(settings_.program); !ok) return done(std::unexpected(ok.error()));

  // Set after the last early refusal. Only the finished handler clears it, so a return added
  // between here and that connection would block every later download.
  downloading_ = true;
  struct Download {
    update::DownloadBudget budget;
    QByteArray bytes;
    bool started = false;
    std::optional<std::string> failure;
  };
  // Holds the whole release in memory until it is verified; the handlers share it and keep it
  // alive.
  auto d = std::make_shared<Download>();
  d->budget = update::DownloadBudget(settings_.max_download_bytes);
  QNetworkReply* reply = network_->get(request_for(QString::fromStdString(release.url), settings_.timeout_ms));

  const auto start = [reply, d, progress] {
    // Both metaDataChanged and read_piece lead here; the flag keeps the budget and the started
    // report to one start.
    if (d->started || d->failure) return;
    d->started = true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    std::optional<std::uint64_t> announced;
    if (length.isValid() && length.toLongLong() >= 0) announced = static_cast<std::uint64_t>(length.toLongLong());
    if (auto ok = d->budget.start(announced); !ok) {
      // Recorded before abort(), so the finished handler gives this reason and not the cancelled
      // request.
      d->failure = ok.error();
      reply->abort();
      return;
    }
    progress({Progress::Kind::started, announced.value_or(0)});
  };
  const auto answered_ok = [reply] {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Below 300 leaves out redirects as well as errors, so their bodies never count against the
    // budget.
    return status.isValid() && status.toInt() < 300;
  };
  const auto read_piece = [reply, d, start, progress, answered_ok] {
    if (!answered_ok()) return;  // an error page is not the release
    start();
    // start() may just have refused the announced length and aborted the reply.
    if (d->failure) return;
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty()) return;
    // The piece is charged before it is appended, so bytes the budget refuses are never kept.
    if (auto ok = d->budget.add(static_cast<std::uint64_t>(piece.size())); !ok) {
      d->failure = ok.error();
      reply->abort();
      return;
    }
    d->bytes.append(piece);
    progress({Progress::Kind::progress, static_cast<std::uint64_t>(piece.size())});
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, [start, answered_ok] {
    if (answered_ok()) start();
  });
  connect(reply, &QNetworkReply::readyRead, reply, read_piece);
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, d, progress, read_piece, key = *key, signature = *signature, done = std::move(done)] {
            reply->deleteLater();
            downloading_ = false;
            // Picks up what is still buffered and calls start() if no earlier signal did. It can
            // set a failure itself, which is why the failure is tested afterwards.
            if (!d->failure && reply->error() == QNetworkReply::NoError) read_piece();
            if (d->failure) return done(std::unexpected(*d->failure));
            // A release cut short says so, whatever the connection reports.
            if (auto ok = d->budget.finish(); !ok && d->started && d->budget.received() > 0) {
              return done(std::unexpected(ok.error()));
            }
            // A 404 arrives here with started still false, so it is reported by its status and not
            // as a release cut short.
            if (auto failed = request_failure(reply, "update")) return done(std::unexpected(*failed));
            // Catches a refusal the earlier test let through, such as one with no bytes received.
            if (auto ok = d->budget.finish(); !ok) return done(std::unexpected(ok.error()));
            // Means that the download is complete; the signature is checked only after this
            // report.
            progress({Progress::Kind::finished, 0});
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(d->bytes.constData()),
                                                      static_cast<std::size_t>(d->bytes.size()));
            // Nothing has touched the program file yet, so a failed check leaves the installed
            // program as it was.
            if (auto ok = update::verify(key, signature, bytes); !ok) return done(std::unexpected(ok.error()));
            done(update::replace_program_file(settings_.program, bytes));
          });
}

}  // namespace ventalora::platform
