#include "ble/calibre/calibre_loop.h"

#include "ble/calibre/calibre_protocol.h"
#include "log/log.h"

namespace ventalora::ble {

boost::asio::awaitable<void> calibre_notification_loop(CalibreLoopParts parts) {
  auto log = log::get("ventalora_lib::ble::calibre");
  log->info("Notification loop started, waiting for breath data...");
  bool stream_ended = false;
  for (;;) {
    auto received = co_await runtime::recv_or_stop(parts.stream, parts.stop);
    auto& notification = received.item;
    if (!notification) {  // the stream ended, or a later start took over
      stream_ended = !received.stopped;
      break;
    }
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
      const runtime::Delivery sent = co_await runtime::send_or_stop(parts.breath_tx, f, parts.stop);
      if (sent == runtime::Delivery::stopped) break;
      if (sent == runtime::Delivery::refused) {
        log->info("Receiver dropped, stopping");
        break;
      }
    } else if (from == calibre::kStatus && value.size() >= 2) {
      if (auto percent = calibre::battery_percent(value)) {
        log->debug("Battery update: {}%", *percent);
        // A refused battery reading is of no consequence.
        const runtime::Delivery sent = co_await runtime::send_or_stop(parts.battery_tx, *percent, parts.stop);
        if (sent == runtime::Delivery::stopped) break;
      }
    } else {
      log->debug("Notification from {}: {} bytes", from.text(), value.size());
    }
  }
  // A lost link ends the breath stream too (the driver's copy of its sender
  // would keep it open), so the pipeline reports the analyser gone.
  if (stream_ended) parts.breath_tx.close();
  log->info("Notification loop ended");
}

}  // namespace ventalora::ble
