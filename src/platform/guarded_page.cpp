#include "platform/guarded_page.h"

#include <string>

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <QWebEngineSettings>

#include "app/window/navigation_rules.h"
#include "log/log.h"

namespace ventalora::platform {

namespace {

std::string url_text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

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
      const std::string text = url_text(url);
      if (app::is_external_link_allowed(text)) {
        if (!QDesktopServices::openUrl(url)) log::get(log::kApp)->warn("Could not open {} in the system browser", text);
      } else {
        log::get(log::kApp)->warn("Refused to open link {}", text);
      }
      deleteLater();
    }
    return false;
  }

 private:
  bool handled_ = false;
};

}  // namespace

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // The engine would otherwise hand addresses of schemes it does not know
  // (mailto:, tel:, ...) straight to the desktop, past the open rules.
  settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  const std::string scheme = url.scheme().toStdString();
  const std::string host = url.host().toStdString();
  const std::string text = url_text(url);
  if (app::is_navigation_allowed({scheme, host, text})) return true;
  log::get(log::kApp)->warn("Blocked navigation to {}", text);
  return false;
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return new LinkCatcher(profile(), this); }

}  // namespace ventalora::platform
