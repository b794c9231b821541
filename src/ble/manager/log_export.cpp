/*
 * Joins the power diagnostic and the event log into one text; a failed diagnostic leaves its
 * reason in place and the export goes on.
 */
#include "ble/manager/log_export.h"

namespace ventalora::ble {

boost::asio::awaitable<std::string> ble_log_export_text(BleManager& manager) {
  std::string text;
  if (auto diagnostic = co_await manager.power_diagnostic()) {
    text += *diagnostic;
    text += '\n';
  } else {
    text += "(no power-device diagnostic: " + diagnostic.error() + ")\n\n";
  }
  text += "--- BLE event log ---\n";
  // Copied after the diagnostic's wait, so lines pushed meanwhile are included.
  const auto lines = manager.event_log->lines();
  if (lines.empty()) text += "(empty)\n";
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  co_return text;
}

}  // namespace ventalora::ble
