/*
 * Runs one start's notification loop: it takes notifications one at a time and sorts them by
 * characteristic. Raw samples are offered without waiting, breaths are sent with waiting, and
 * status goes into the cell shared with the driver under its lock. A value that cannot be decoded
 * costs only itself. The loop ends when the stream ends, when it is told to stop, or when nobody
 * receives breaths any more, and only the first of these closes the breath channel explicitly.
 */
#include "ble/kvx1/kvx1_loop.h"

#include <cstdint>

#include <fmt/format.h>

#include "ble/kvx1/kvx1_protocol.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

constexpr std::string_view kLog = "ventalora_lib::ble::kvx1";

// Keeps the breath mode a BREATH value carries, creating an all-zero status
// when none has arrived yet.
boost::asio::awaitable<void> note_breath_mode(const Kvx1StatusCell& cell, std::uint8_t mode) {
  auto status = co_await cell->lock();
  if (!*status) *status = Kvx1SensorStatus{};
  (*status)->breath_mode = mode;
}

// Stores a decoded STATUS, keeping the breath mode of the one it replaces.
boost::asio::awaitable<void> note_status(const Kvx1StatusCell& cell, Kvx1SensorStatus fresh) {
  auto status = co_await cell->lock();
  if (*status) fresh.breath_mode = (*status)->breath_mode;
  *status = fresh;
}

}  // namespace

boost::asio::awaitable<void> kvx1_notification_loop(Kvx1LoopParts parts) {
  auto log = log::get(kLog);
  log->info("KVX-1 notification loop ARMED — waiting for BLE notifications");
  parts.debug_log.write("notification loop ARMED");
  std::uint64_t total = 0;
  std::uint64_t breaths_ok = 0;
  bool stream_ended = false;
  for (;;) {
    auto received = co_await runtime::recv_or_stop(parts.stream, parts.stop);
    auto& notification = received.item;
    if (!notification) {  // the stream ended, or a later start took over
      stream_ended = !received.stopped;
      break;
    }
    // Counts notifications of every kind, so the number in the BREATH line below is not a breath
    // number: after four raw samples the first breath logs as #5.
    ++total;
    const std::span<const std::uint8_t> value = notification->value;
    const Uuid& from = notification->characteristic;
    if (from == kvx1::kRaw) {
      // Not waiting here keeps a slow raw consumer from holding up breaths; a full channel costs
      // the sample and adds one to raw_dropped.
      if (auto sample = kvx1::parse_raw(value)) (void)offer_raw_sample(parts.raw_tx, *sample, parts.raw_dropped.get());
    } else if (from == kvx1::kBreath) {
      log->info("KVX-1 BREATH notify rx #{}: {} bytes", total, value.size());
      parts.debug_log.write(fmt::format("BREATH notify rx ({} bytes)", value.size()));
      // The mode is taken before parsing, so a frame that then fails to parse still updates it.
      // The size check keeps the index in range for short values.
      if (value.size() > kvx1::kBreathModeOffset) {
        co_await note_breath_mode(parts.status, value[kvx1::kBreathModeOffset]);
      }
      auto frame = kvx1::parse_breath(value);
      if (!frame) {
        log->warn("KVX-1 breath frame parse failed: {} — bytes: {}", frame.error(), decimal_list(value));
        parts.debug_log.write("BREATH parse failed: " + frame.error());
        continue;
      }
      ++breaths_ok;
      const auto& f = *frame;
      log->info("KVX-1 parsed breath #{} O2={:.2f}% CO2={:.2f}% V_ex={:.0f}mL V_in={} dur={:.2f}s", f.breath_count,
                f.oxygen_pct, f.carbon_dioxide_pct, f.breath_volume_ml, debug_form(f.inspired_volume_ml),
                f.breath_duration_s);
      parts.debug_log.write(fmt::format("BREATH parsed ok #{}: O2={:.2f}% CO2={:.2f}% V_ex={:.0f} V_in={} dur={:.2f}s",
                                        f.breath_count, f.oxygen_pct, f.carbon_dioxide_pct, f.breath_volume_ml,
                                        debug_form(f.inspired_volume_ml), f.breath_duration_s));
      // Waits while the channel is full, and no further notification is read meanwhile. The stop
      // token is passed along so that a new start or a teardown can still end a loop stuck here.
      const runtime::Delivery sent = co_await runtime::send_or_stop(parts.breath_tx, f, parts.stop);
      if (sent == runtime::Delivery::stopped) break;  // superseded while waiting for room
      if (sent == runtime::Delivery::refused) {
        log->warn("KVX-1: tx.send failed — receiver dropped? {}", "channel closed");
        parts.debug_log.write("tx.send failed: channel closed");
        break;
      }
    } else if (from == kvx1::kStatus) {
      auto status = kvx1::parse_status(value);
      // An undecodable STATUS is dropped and the cell keeps the last good one.
      if (!status) continue;
      log->debug("KVX-1 status: warmup={}% flags=0x{:02X} state={} cal=0x{:02X} sinceFrc={} drift={}",
                 status->warmup_pct, status->flags, status->fw_state, status->cal_state_bits,
                 debug_form(status->sec_since_frc), status->o2_drift_mpct);
      co_await note_status(parts.status, *status);
    } else {
      log->debug("KVX-1 unhandled notify from {}: {} bytes", from.text(), value.size());
    }
  }
  // A lost link ends the breath stream too (the driver's copy of its sender
  // would keep it open), so the pipeline reports the analyser gone.
  if (stream_ended) parts.breath_tx.close();
  log->info("KVX-1 notification loop ENDED (received {} notifications total)", total);
  parts.debug_log.write(
      fmt::format("notification loop ENDED — total notifications={} breaths_ok={}", total, breaths_ok));
}

}  // namespace ventalora::ble
