#include "platform/restart.h"

#include <QProcess>
#include <QString>
#include <QTimer>

#include "log/log.h"

namespace ventalora::platform {

void Restart::request() {
  requested_ = true;
  // After the current call has been answered.
  QTimer::singleShot(0, [close = close_window_] { close(); });
}

bool Restart::start_if_requested() const {
  if (!requested_) return true;
  const QString program = QString::fromStdString(program_.string());
  if (!QProcess::startDetached(program, {})) {
    log::get(log::kApp)->error("Could not restart {}", program_.string());
    return false;
  }
  log::get(log::kApp)->info("Restarting {}", program_.string());
  return true;
}

}  // namespace ventalora::platform
