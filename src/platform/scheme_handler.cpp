/*
 * Maps a request on the program's own scheme to a Qt resource and replies with its bytes and media
 * type. The scheme has to be registered first, then a handler installed on the profile receives
 * the requests. The channel script has a fixed resource; other paths are resolved against the set
 * of embedded files.
 */
#include "platform/scheme_handler.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/window/asset_paths.h"
#include "app/window/navigation_rules.h"

namespace ventalora::platform {

static_assert(std::string_view(kScheme) == app::kAppScheme);
static_assert(std::string_view(kOrigin).substr(app::kAppScheme.size() + 3) == app::kAppHost);

namespace {

// qwebchannel.js ships as a Qt resource; serving it from our own origin keeps
// the page's script-src 'self' policy intact.
constexpr char kChannelScriptPath[] = "/qwebchannel.js";
constexpr char kChannelScriptResource[] = ":/qtwebchannel/qwebchannel.js";

QString resource_for(const std::string& path) { return QStringLiteral(":/ui") + QString::fromStdString(path); }

}  // namespace

void register_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

SchemeHandler::SchemeHandler(QSet<QString> embedded_files, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), embedded_files_(std::move(embedded_files)) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const std::string requested = job->requestUrl().path().toStdString();
  QString resource;
  std::string served;
  if (requested == kChannelScriptPath) {
    resource = kChannelScriptResource;
    served = requested;
  } else {
    // The resolved path can differ from the requested one, so the media type below is taken from
    // what is served.
    served = app::resolve_asset_path(requested, [this](const std::string& p) {
      return embedded_files_.contains(QString::fromStdString(p));
    });
    resource = resource_for(served);
  }
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job owns the buffer because the engine reads from it after this method has returned.
  auto* buffer = new QBuffer(job);
  buffer->setData(file.readAll());
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(app::media_type_for(served).data()), buffer);
}

}  // namespace ventalora::platform
