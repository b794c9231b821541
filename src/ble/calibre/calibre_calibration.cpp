// The Calibre's own calibration, run from outside live mode.
#include "ble/calibre/calibre_device.h"
#include "ble/calibre/calibre_protocol.h"
#include "ble/link/characteristics.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using Failure = std::unexpected<std::string>;

constexpr auto kCalibreStopSettle = std::chrono::milliseconds(500);
constexpr auto kCalibreCalibrationWait = std::chrono::seconds(30);

}  // namespace

// Sends stop, calibrate and live in that order with fixed waits between them, and returns at the
// first command that fails. The time returned is taken after the live command was written; no
// reply of the device is read.
boost::asio::awaitable<std::expected<CalibrationTime, std::string>> CalibreDevice::calibrate() {
  if (!peripheral) co_return Failure("Not connected");
  auto log = log::get("ventalora_lib::ble::calibre");
  // The member may change while the coroutine is suspended, so every step goes through this copy.
  const PeripheralHandle link = peripheral;  // kept for the whole step
  Peripheral& p = *link;
  auto& clock = *clock_;
  // Best effort: a missing breath characteristic or a failed unsubscribe does not stop the
  // calibration.
  if (auto breath = find_characteristic(p, calibre::kBreath)) (void)co_await p.unsubscribe(*breath);
  // Dropped before the first command, so the stream stays ended even when a later step fails;
  // nothing here subscribes again.
  breath_sender.reset();
  log->info("Stopped live stream for calibration");
  auto command = find_characteristic(p, calibre::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  log->info("Sending CMD_STOP (0x05)...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdStop); !r) {
    co_return Failure("Failed to write stop command: " + r.error());
  }
  co_await clock.sleep(kCalibreStopSettle);
  log->info("Sending CMD_CALIBRATE (0x03)...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdCalibrate); !r) {
    co_return Failure("Failed to write calibrate command: " + r.error());
  }
  log->info("Waiting 30 seconds for calibration...");
  co_await clock.sleep(kCalibreCalibrationWait);
  log->info("Sending CMD_LIVE (0x01) to resume measurement mode...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdLive); !r) {
    co_return Failure("Failed to write live command after calibration: " + r.error());
  }
  log->info("Calibration complete, device back in measurement mode");
  co_return clock.utc_now();
}

}  // namespace ventalora::ble
