/*
 * Decides about the downloads the profile asks for and reports each outcome to the page as an
 * event. on_requested either refuses, which cancels the request and reports at once, or accepts
 * under a free name. The path of an accepted download stays in reserved_ until on_finished removes
 * it and reports success or failure, so two running downloads cannot be given the same file.
 */
#include "platform/download_handler.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "app/window/downloads.h"
#include "json/event_sink.h"
#include "log/log.h"

namespace ventalora::platform {

namespace {

std::string to_utf8(const QString& s) {
  const QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

DownloadHandler::DownloadHandler(QWebEngineProfile* profile, json::EventSinkPtr events, QObject* parent)
    : QObject(parent), events_(std::move(events)) {
  connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadHandler::on_requested);
}

void DownloadHandler::report(const std::string& url, const std::string& file_name, bool ok,
                             std::optional<std::string> error) {
  json::emit(events_, app::kDownloadFinishedEvent, app::DownloadFinished{url, file_name, ok, std::move(error)});
}

void DownloadHandler::on_requested(QWebEngineDownloadRequest* request) {
  auto log = log::get(log::kApp);
  const std::string url = to_utf8(request->url().toString(QUrl::FullyEncoded));
  const std::string name = app::safe_download_name(to_utf8(request->suggestedFileName()));
  // The name is already made safe at this point, so the report of a refusal does not carry the raw
  // suggestion either.
  if (request->isSavePageDownload() || !app::is_download_source_allowed(url)) {
    log->warn("Refused download of {}", url);
    request->cancel();
    report(url, name, false, "Refused download of " + url);
    return;
  }

  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    const std::string error = "Could not create the Downloads folder " + to_utf8(folder);
    log->warn("{}", error);
    request->cancel();
    report(url, name, false, error);
    return;
  }
  const QDir dir(folder);
  // A name is free only when no running download holds its path and nothing on disk has it.
  // exists() follows symbolic links and is false for a broken one, hence the separate isSymLink()
  // test.
  auto taken = [&](const std::string& candidate) {
    const QString path = dir.filePath(QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size())));
    return reserved_.contains(path) || QFileInfo::exists(path) || QFileInfo(path).isSymLink();
  };
  auto chosen = app::free_download_name(name, taken);
  if (!chosen) {
    log->warn("{}", chosen.error());
    request->cancel();
    report(url, name, false, chosen.error());
    return;
  }

  const QString file_name = QString::fromUtf8(chosen->data(), static_cast<qsizetype>(chosen->size()));
  const QString path = dir.filePath(file_name);
  // Reserved before accepting, so that a second request for the same name gets another one even
  // while the first file is not on disk yet.
  reserved_.insert(path);
  // Folder and name have to be set before accept(); the engine takes no change to them afterwards.
  request->setDownloadDirectory(dir.absolutePath());
  request->setDownloadFileName(file_name);
  // The lambda holds its own copy of path, because on_finished needs exactly the string that was
  // inserted to release the reservation.
  connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, path] {
    if (request->isFinished()) on_finished(request, path);
  });
  request->accept();
}

void DownloadHandler::on_finished(QWebEngineDownloadRequest* request, const QString& path) {
  reserved_.remove(path);
  const std::string url = to_utf8(request->url().toString(QUrl::FullyEncoded));
  const std::string file_name = to_utf8(QFileInfo(path).fileName());
  if (request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
    log::get(log::kApp)->info("Saved download {}", to_utf8(path));
    report(url, file_name, true, std::nullopt);
    return;
  }
  std::string error = to_utf8(request->interruptReasonString());
  // A cancelled download gets this fixed text whatever reason the engine gives, and so does a
  // failure without a reason; the page thus always receives a non-empty error.
  if (request->state() == QWebEngineDownloadRequest::DownloadCancelled || error.empty()) error = "Download cancelled";
  log::get(log::kApp)->warn("Download of {} failed: {}", to_utf8(path), error);
  report(url, file_name, false, std::move(error));
}

}  // namespace ventalora::platform
