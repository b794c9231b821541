#include "platform/paths.h"

#include <QFile>
#include <QStandardPaths>

#include "app/window/downloads.h"

namespace ventalora::platform {

std::expected<std::filesystem::path, std::string> app_data_dir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) return std::unexpected(std::string("no application-data location is known for this user"));
  // Keep the bytes the file system uses, so a path that is not UTF-8 stays visible as such.
  QByteArray native = QFile::encodeName(dir);
  return std::filesystem::path(std::string(native.constData(), static_cast<std::size_t>(native.size())));
}

std::expected<std::filesystem::path, std::string> downloads_dir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (dir.isEmpty()) return std::unexpected(std::string(app::kNoDownloadsFolder));
  const QByteArray native = QFile::encodeName(dir);
  return std::filesystem::path(std::string(native.constData(), static_cast<std::size_t>(native.size())));
}

}  // namespace ventalora::platform
