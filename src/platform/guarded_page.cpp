#include "platform/guarded_page.h"

#include <string>

#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "app/window/navigation_rules.h"
#include "log/log.h"
#include "platform/link_opener.h"
#include "platform/scheme_handler.h"

namespace ventalora::platform {

namespace {

std::string url_text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

bool allowed(const QUrl& url) {
  const std::string scheme = url.scheme().toStdString();
  const std::string host = url.host().toStdString();
  const std::string text = url_text(url);
  const std::string path = url.path(QUrl::FullyEncoded).toStdString();
  return app::is_navigation_allowed({scheme, host, text, path});
}

void log_blocked(const QUrl& url) { log::get(log::kApp)->warn("Blocked navigation to {}", url_text(url)); }

QString js_string(std::string_view text) {
  QString quoted = QStringLiteral("'");
  for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
    if (c == u'\\' || c == u'\'') quoted += u'\\';
    quoted += c;
  }
  return quoted + u'\'';
}

// Runs before the page's own scripts in a world they cannot reach. The
// page's navigation events (links, location, window.open onto itself, forms)
// pass here first; one the rules refuse is cancelled and reported as a
// console line starting with `prefix`, which javaScriptConsoleMessage turns
// into the log line. Downloads are not navigations of the page and pass.
// The rules are those of is_navigation_allowed: scheme
// and host of the interface's origin (any port, query or fragment, any path
// but that of a file other than a page) and the exact address of the blank
// page.
QString guard_script(const QString& prefix) {
  return QStringLiteral(R"JS((() => {
  if (typeof navigation === 'undefined') return
  const report = console.info.bind(console)
  const allowed = (address) => {
    if (address === %1) return true
    try {
      const url = new URL(address)
      const name = url.pathname.slice(url.pathname.lastIndexOf('/') + 1)
      return url.protocol === %2 && url.hostname === %3 && (!name.includes('.') || name.endsWith('.html'))
    } catch {
      return false
    }
  }
  navigation.addEventListener('navigate', (event) => {
    const address = event.destination.url
    // A download (a link with the download attribute) leaves the page as it
    // is; the download rules decide about it.
    if (event.downloadRequest != null) return
    if (allowed(address) || !event.cancelable) return
    event.preventDefault()
    report(%4 + address)
  })
})())JS")
      .arg(js_string(app::kBlankPage), js_string(std::string(app::kAppScheme) + ":"), js_string(app::kAppHost),
           js_string(prefix.toStdString()));
}

// Receives the first address of a window the page asked for (a link with
// target "_blank", window.open), hands it to the system's browser when the
// open rules allow it, and goes away without ever showing anything.
class LinkCatcher : public QWebEnginePage {
 public:
  LinkCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // A window that never navigates (window.open() without an address)
    // must not stay around either.
    QTimer::singleShot(10000, this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!handled_) {
      handled_ = true;
      (void)open_external_link(url);  // a refusal or failure is logged there
      deleteLater();
    }
    return false;
  }

 private:
  bool handled_ = false;
};

}  // namespace

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      report_prefix_(QStringLiteral("ventalora-navigation-guard:%1 ").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
      last_interface_url_(QString(kOrigin) + "/") {
  // The engine would otherwise hand addresses of schemes it does not know
  // (mailto:, tel:, ...) straight to the desktop, past the open rules.
  settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // The session music starts with the recording and follows the stages on
  // its own: no click before each clip.
  settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // "Copy" buttons (training zones, power diagnostics) write the clipboard;
  // without this the engine refuses every write ("Write permission denied").
  settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  install_guard_script();
  // The address shown may still be a pending one; what counts is the
  // committed entry, which a finished load or a same-document change updates.
  connect(this, &QWebEnginePage::urlChanged, this, [this] { check_committed_address(); });
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) check_committed_address();
  });
}

void GuardedPage::install_guard_script() {
  QWebEngineScript script;
  script.setName(QStringLiteral("ventalora-navigation-guard"));
  script.setSourceCode(guard_script(report_prefix_));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  scripts().insert(script);
}

void GuardedPage::check_committed_address() {
  const QUrl committed = history()->currentItem().url();
  if (committed.isEmpty() || committed == undone_url_) return;
  if (allowed(committed)) {
    undone_url_.clear();
    if (committed.scheme() == QLatin1String(kScheme)) last_interface_url_ = committed;
    return;
  }
  undone_url_ = committed;
  log_blocked(committed);
  load(last_interface_url_);
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (allowed(url)) return true;
  log_blocked(url);
  return false;
}

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  if (!message.startsWith(report_prefix_)) {
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    return;
  }
  const QUrl url(message.mid(report_prefix_.size()));
  // The script refuses by the same rules; an address they allow is never
  // reported, and it is not logged as refused should that ever change.
  if (!allowed(url)) log_blocked(url);
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return new LinkCatcher(profile(), this); }

}  // namespace ventalora::platform
