#include "ble/calibre_loop.h"

#include "ble/calibre_protocol.h"
#include "log/log.h"

namespace ventalora::ble {

boost::asio::awaitable<void> calibre_notification_loop(CalibreLoopParts parts) {
  auto log = log::get("ventalora_lib::ble::calibre");
  log->info("Notification loop started, waiting for breath data...");
  for (;;) {
    auto notification = co_await parts.stopped.next(parts.stream);
    if (!notification) break;  // the stream ended or a later start took over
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
      const Delivery sent = co_await parts.stopped.deliver(parts.breath_tx, f);
      if (sent == Delivery::stopped) break;
      if (sent == Delivery::refused) {
        log->info("Receiver dropped, stopping");
        break;
      }
    } else if (from == calibre::kStatus && value.size() >= 2) {
      if (auto percent = calibre::battery_percent(value)) {
        log->debug("Battery update: {}%", *percent);
        // A refused battery reading is of no consequence.
        if (co_await parts.stopped.deliver(parts.battery_tx, *percent) == Delivery::stopped) break;
      }
    } else {
      log->debug("Notification from {}: {} bytes", from.text(), value.size());
    }
  }
  // A lost link ends the breath stream too (the driver's copy of its sender
  // would keep it open), so the pipeline reports the analyser gone.
  if (parts.stopped.stream_ended()) parts.breath_tx.close();
  log->info("Notification loop ended");
}

}  // namespace ventalora::ble
