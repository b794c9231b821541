/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * that call fails. show_in_file_manager only queues the work on the application's thread;
 * show_in_file_manager_on sends the call and leaves the answer to a watcher, so neither blocks on
 * the file manager.
 */
#include "platform/file_manager.h"

#include <utility>

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QString>
#include <QStringList>

#include "log/log.h"

namespace ventalora::platform {

namespace {

// A file manager silent for this long counts as an error, which triggers the fallback.
constexpr int kAnswerWithinMs = 5000;

// Decodes the path's bytes the way Qt decodes file names, rather than assuming UTF-8.
QString native_text(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

void open_folder_with_desktop(const QUrl& folder) {
  if (!QDesktopServices::openUrl(folder)) {
    log::get(log::kApp)->warn("Could not open {} in the file manager", folder.toString().toStdString());
  }
}

}  // namespace

void show_in_file_manager_on(QDBusConnection bus, const std::filesystem::path& file,
                             std::function<void(const QUrl&)> open_folder) {
  const QUrl file_url = QUrl::fromLocalFile(native_text(file));
  const QUrl folder_url = QUrl::fromLocalFile(native_text(file.parent_path()));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{file_url.toString(QUrl::FullyEncoded)} << QString();
  auto fall_back = [folder_url, open_folder = std::move(open_folder)](const QDBusError& error) {
    log::get(log::kApp)->info("No file manager answered ({}); opening the folder instead",
                              error.message().toStdString());
    open_folder(folder_url);
  };
  const QDBusPendingCall pending = bus.asyncCall(call, kAnswerWithinMs);
  // Without a bus the call has failed already, and no watcher would hear of it.
  if (pending.isFinished()) {
    if (pending.isError()) fall_back(pending.error());
    return;
  }
  // The watcher has no parent, so it lives until the handler below releases it with deleteLater().
  auto* watcher = new QDBusPendingCallWatcher(pending);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [fall_back = std::move(fall_back)](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (done->isError()) fall_back(done->error());
                   });
}

void show_in_file_manager(const std::filesystem::path& file) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // file is captured by value because the lambda runs after this function has returned. Without an
  // application object there is no event loop to queue on, and the request is dropped.
  QMetaObject::invokeMethod(
      app, [file] { show_in_file_manager_on(QDBusConnection::sessionBus(), file, open_folder_with_desktop); },
      Qt::QueuedConnection);
}

}  // namespace ventalora::platform
