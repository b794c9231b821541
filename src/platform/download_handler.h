#pragma once
// Takes the downloads the page starts (session exports). The engine cancels a
// download that nobody accepts; this handler accepts the page's own ones into
// the user's Downloads folder under a safe name that replaces no existing
// file, and tells the page the name written ("download-finished").
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QSet>
#include <QString>

#include "json/event_sink.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace ventalora::platform {

class DownloadHandler : public QObject {
 public:
  DownloadHandler(QWebEngineProfile* profile, json::EventSinkPtr events, QObject* parent);

 private:
  void on_requested(QWebEngineDownloadRequest* request);
  void on_finished(QWebEngineDownloadRequest* request, const QString& path);
  void report(const std::string& url, const std::string& file_name, bool ok, std::optional<std::string> error);

  json::EventSinkPtr events_;
  // Paths of downloads still being written: taken, though not on disk yet.
  QSet<QString> reserved_;
};

}  // namespace ventalora::platform
