#pragma once
// The window's page: navigations are checked before they happen, and links
// meant for a new window go to the system's browser when the open rules
// allow them, never into a window of ours.
//
// The engine asks acceptNavigationRequest only about navigations that load
// something over a request. Addresses that load nothing (every about: page)
// commit without asking, so the check runs in three places:
//  - acceptNavigationRequest, for everything that makes a request;
//  - a script in a world of its own on every page, which cancels the page's
//    own navigations the rules refuse before they start and reports them;
//  - after a load has committed: a refused address that got through anyway
//    (one the page did not start) is left for the interface's last address.
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

namespace ventalora::platform {

class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  void install_guard_script();
  void check_committed_address();

  // Starts the guard script's reports, which the page's own scripts cannot
  // write because they never see the script.
  QString report_prefix_;
  QUrl last_interface_url_;  // the last committed address on the interface's origin
  QUrl undone_url_;          // the refused committed address being left
};

}  // namespace ventalora::platform
