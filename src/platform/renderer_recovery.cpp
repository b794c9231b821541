/*
 * Answers the end of a page's renderer with a queued reload until the reload budget refuses. The
 * budget lives inside the connected lambda, so it is counted per page and lasts as long as the
 * connection. A refusal is only logged.
 */
#include "platform/renderer_recovery.h"

#include <chrono>
#include <string_view>

#include <QObject>
#include <QTimer>

#include "app/window/page_reloads.h"
#include "log/log.h"

namespace ventalora::platform {

namespace {

std::string_view status_text(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
      return "normal exit";
    case QWebEnginePage::AbnormalTerminationStatus:
      return "abnormal exit";
    case QWebEnginePage::CrashedTerminationStatus:
      return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
      return "killed";
  }
  // Reached only by a value outside the four cases above.
  return "unknown";
}

}  // namespace

void reload_when_renderer_ends(QWebEnginePage* page) {
  // The lambda is mutable because take() changes the budget it carries from one end to the next.
  QObject::connect(
      page, &QWebEnginePage::renderProcessTerminated, page,
      [page, budget = app::ReloadBudget{}](QWebEnginePage::RenderProcessTerminationStatus status,
                                           int exit_code) mutable {
        const auto logger = log::get(log::kApp);
        if (!budget.take(std::chrono::steady_clock::now())) {
          logger->error(
              "Interface renderer ended ({}, exit code {}); it ended {} times within {} s, so the interface is not "
              "reloaded again",
              status_text(status), exit_code, budget.recent_ends(), app::kReloadSpan.count());
          return;
        }
        // The reload queued below has the page as its context, so it is dropped if the page is
        // destroyed first.
        logger->warn("Interface renderer ended ({}, exit code {}); reloading the interface", status_text(status),
                     exit_code);
        // Not from inside the engine's notification.
        QTimer::singleShot(0, page, [page] { page->triggerAction(QWebEnginePage::Reload); });
      });
}

}  // namespace ventalora::platform
