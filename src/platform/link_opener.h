#pragma once
// Opens a link in the system's browser, through QDesktopServices (never a
// shell), when the open rules allow it (app/window/navigation_rules.h).
//
// When the environment names a file in VENTALORA_OPENED_LINKS_FILE, links are
// appended to it, one per line, instead of being opened: the end-to-end tests
// see what would have been opened without a browser starting.
#include <expected>
#include <string>

#include <QUrl>

namespace ventalora::platform {

std::expected<void, std::string> open_external_link(const QUrl& url);

}  // namespace ventalora::platform
