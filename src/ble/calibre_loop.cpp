#include "ble/calibre_loop.h"

#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "ble/calibre_protocol.h"
#include "log/log.h"

namespace ventalora::ble {

using boost::asio::experimental::awaitable_operators::operator||;

boost::asio::awaitable<void> calibre_notification_loop(CalibreLoopParts parts) {
  auto log = log::get("ventalora_lib::ble::calibre");
  log->info("Notification loop started, waiting for breath data...");
  for (;;) {
    auto next_or_stop = parts.stream.recv() || parts.stopped.wait();
    auto next = co_await std::move(next_or_stop);
    if (next.index() != 0) break;  // superseded
    auto& notification = std::get<0>(next);
    if (!notification) break;  // the stream ended
    const std::span<const std::uint8_t> value = notification->value;
    const Uuid& from = notification->characteristic;
    if (from == calibre::kBreath) {
      auto frame = calibre::parse_breath(value);
      if (!frame) {
        log->warn("Parse failed: {} — hex: {}", frame.error(), hex_text(value));
        continue;
      }
      const auto& f = *frame;
      log->debug("Breath #{}: O2={:.1f}%, CO2={:.2f}%, Vol={:.0f}mL, Dur={:.2f}s, Temp={:.0f}°C", f.breath_count,
                 f.oxygen_pct, f.carbon_dioxide_pct, f.breath_volume_ml, f.breath_duration_s, f.temperature_c);
      auto send_or_stop = parts.breath_tx.send(f) || parts.stopped.wait();
      auto sent = co_await std::move(send_or_stop);
      if (sent.index() != 0) break;
      if (!std::get<0>(sent)) {
        log->info("Receiver dropped, stopping");
        break;
      }
    } else if (from == calibre::kStatus && value.size() >= 2) {
      if (auto percent = calibre::battery_percent(value)) {
        log->debug("Battery update: {}%", *percent);
        auto send_or_stop = parts.battery_tx.send(*percent) || parts.stopped.wait();
        auto sent = co_await std::move(send_or_stop);
        if (sent.index() != 0) break;
      }
    } else {
      log->debug("Notification from {}: {} bytes", from.text(), value.size());
    }
  }
  log->info("Notification loop ended");
}

}  // namespace ventalora::ble
