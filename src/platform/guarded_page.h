#pragma once
// The window's page: navigations are checked before they happen, and links
// meant for a new window go to the system's browser when the open rules
// allow them, never into a window of ours.
#include <QWebEnginePage>

namespace ventalora::platform {

class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace ventalora::platform
