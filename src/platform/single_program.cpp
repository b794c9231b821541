/*
 * Decides whether this copy may use the data folder, and tells the user when it may not.
 */
#include "platform/single_program.h"

#include <system_error>

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "log/log.h"
#include "platform/context.h"
#include "platform/signals.h"

namespace ventalora::platform {

std::optional<std::shared_ptr<app::DataFolderLock>> lock_data_folder(
    const std::expected<std::filesystem::path, std::string>& folder) {
  // A null pointer still fills the optional, so the caller's test for an empty result lets the
  // program go on to setup.
  if (!folder) return std::shared_ptr<app::DataFolderLock>();
  std::error_code ignored;  // a folder that cannot be made fails setup with its text
  std::filesystem::create_directories(*folder, ignored);
  auto lock = app::DataFolderLock::acquire(*folder);
  if (lock) return std::make_shared<app::DataFolderLock>(std::move(*lock));
  // Only a lock held elsewhere gives the empty result that ends this copy.
  if (lock.error().held_elsewhere) return std::nullopt;
  return std::shared_ptr<app::DataFolderLock>();
}

void tell_already_running() {
  log::get(log::kApp)->warn("{}", app::kAlreadyRunning);
  const QString text = QString::fromUtf8(app::kAlreadyRunning.data(), static_cast<qsizetype>(app::kAlreadyRunning.size()));
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kProductName), text, QMessageBox::Ok);
  // The signal notifier belongs to the application and outlives this box; the QPointer turns null
  // once the box is gone.
  QPointer<QMessageBox> shown(&box);
  route_termination_signals([shown] {
    if (shown) shown->done(QMessageBox::Ok);
  });
  box.exec();
}

}  // namespace ventalora::platform
