/*
 * Checks a link against the open rules and then either appends it to the record file or hands it
 * to the desktop, returning an error text for the caller when a step fails.
 */
#include "platform/link_opener.h"

#include <QDesktopServices>
#include <QFile>

#include "app/window/navigation_rules.h"
#include "log/log.h"

namespace ventalora::platform {

std::expected<void, std::string> open_external_link(const QUrl& url) {
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  if (!url.isValid() || !app::is_external_link_allowed(text)) {
    log::get(log::kApp)->warn("Refused to open link {}", text);
    return std::unexpected("Not allowed to open " + text);
  }
  // Read after the rules have been applied, so refused links do not reach the record file, and
  // read anew on each call.
  const QString record = qEnvironmentVariable("VENTALORA_OPENED_LINKS_FILE");
  if (!record.isEmpty()) {
    QFile file(record);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(text + "\n")) < 0) {
      return std::unexpected("Could not record the link " + text);
    }
    return {};
  }
  if (!QDesktopServices::openUrl(url)) {
    log::get(log::kApp)->warn("Could not open {} in the system browser", text);
    return std::unexpected("Could not open " + text + " in the system browser");
  }
  return {};
}

}  // namespace ventalora::platform
