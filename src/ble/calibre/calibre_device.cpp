/*
 * Drives one Calibre analyser over Bluetooth: unlocks it, switches its measuring on and off with
 * one-byte commands and hands the resulting streams to the caller. connect has to succeed first,
 * because it stores the peripheral handle that start_live and stop_live check before they do
 * anything. start_live then subscribes, creates the channels, spawns the notification loop and
 * writes the live command last. The loop's stop source and a copy of the breath sender outlive
 * that call as members, so a later start or teardown can end the loop and release the stream.
 */
#include "ble/calibre/calibre_device.h"

#include <chrono>

#include <boost/asio/this_coro.hpp>

#include "ble/calibre/calibre_loop.h"
#include "ble/calibre/calibre_protocol.h"
#include "ble/link/characteristics.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace ventalora::ble {

namespace {

constexpr std::string_view kLog = "ventalora_lib::ble::calibre";
// Waited out twice: between service discovery and the passcode write, and between subscribing and
// the live command. The log text in connect spells out 500ms, so change both together.
constexpr auto kSettle = std::chrono::milliseconds(500);

using Failure = std::unexpected<std::string>;

}  // namespace

// A missing passcode is accepted here and becomes an error only in connect, so the object can be
// built without one.
CalibreDevice::CalibreDevice(std::shared_ptr<runtime::Clock> clock, std::optional<CalibrePasscode> passcode)
    : clock_(std::move(clock)), passcode_(passcode) {}

// Works on a local handle until the end: the members peripheral and connected change only after
// the passcode write and the identity read have succeeded, so an attempt that fails earlier leaves
// them as they were. Firmware and battery are extras whose absence or read error does not fail the
// connection.
boost::asio::awaitable<std::expected<DeviceInfo, std::string>> CalibreDevice::connect(std::string device_id) {
  if (!passcode_) co_return Failure(std::string(kNoCalibrePasscodeError));
  auto log = log::get(kLog);
  auto found = co_await find_peripheral(adapter, device_id);
  if (!found) co_return Failure(std::move(found.error()));
  PeripheralHandle p = std::move(*found);
  log->info("Connecting to Calibre device {}...", device_id);
  if (auto r = co_await p->connect(); !r) co_return Failure("Failed to connect: " + r.error());
  log->info("Discovering services...");
  if (auto r = co_await p->discover_services(); !r) co_return Failure("Failed to discover services: " + r.error());
  log->info("Services discovered. Waiting 500ms...");
  co_await clock_->sleep(kSettle);

  auto lock = find_characteristic(*p, calibre::kPasscode);
  if (!lock) co_return Failure(std::move(lock.error()));
  log->info("Writing passcode...");
  // The digits go out as ASCII bytes, so a '1' is sent as 0x31.
  if (auto r = co_await p->write(*lock, *passcode_, write_type_for(*lock)); !r) {
    co_return Failure("Failed to write passcode: " + r.error());
  }
  log->info("Passcode accepted");

  // A shown name of CALIBRE-0042 gives the serial number 0042; a device without a name is called
  // Calibre, which does not match the upper-case prefix and so gives none.
  auto identity = co_await advertised_identity(*p, DeviceType::Calibre, "Calibre", "CALIBRE-");
  if (!identity) co_return Failure(std::move(identity.error()));
  DeviceInfo info = std::move(*identity);

  if (auto fw = find_characteristic(*p, calibre::kFirmwareRevision)) {
    if (auto bytes = co_await p->read(*fw); !bytes) {
      log->warn("Could not read firmware version: {}", bytes.error());
    } else {
      auto text = firmware_text(*bytes, false);
      log->info("Firmware version: {}", text.value_or(""));
      info.firmware_version = std::move(text);
    }
  }

  // A battery value that is absent, unreadable or out of range leaves info.battery empty; status
  // notifications can still deliver one in live mode.
  if (auto status = find_characteristic(*p, calibre::kStatus)) {
    if (auto bytes = co_await p->read(*status); !bytes) {
      log->info("Battery read not supported, will update during live mode: {}", bytes.error());
    } else {
      log->info("Battery read raw: [{}] ({} bytes)", hex_text(*bytes), bytes->size());
      info.battery = calibre::battery_percent(*bytes);
      if (info.battery) {
        log->info("Battery level: {}%", *info.battery);
      } else {
        log->info("Battery data not a valid reading, will update during live mode");
      }
    }
  }

  // Moved only now, since every step above still reaches the device through p.
  peripheral = std::move(p);
  connected = true;
  log->info("Connected and authenticated to {} (FW: {}, Battery: {})", info.name, debug_form(info.firmware_version),
            debug_form(info.battery));
  co_return info;
}

// The options are ignored, and the third stream of the result is always empty. Subscriptions come
// before the live command, so notifications are already enabled when the device is told to
// measure.
boost::asio::awaitable<std::expected<LiveStreams, std::string>> CalibreDevice::start_live(LiveOptions) {
  if (!peripheral) co_return Failure("Not connected");
  auto log = log::get(kLog);
  Peripheral& p = *peripheral;
  auto breath = find_characteristic(p, calibre::kBreath);
  if (!breath) co_return Failure(std::move(breath.error()));
  if (auto r = co_await p.subscribe(*breath); !r) co_return Failure("Failed to subscribe to breath data: " + r.error());
  log->info("Subscribed to breath data notifications");
  // The battery readings of live mode come as status notifications; without
  // them a Calibre would never report its battery while streaming.
  std::optional<Characteristic> status;
  if (auto found = find_characteristic(p, calibre::kStatus)) {
    auto subscribed = co_await p.subscribe(*found);
    // Remembered only when the subscription succeeded, so the clean-up below does not unsubscribe
    // something that was never subscribed.
    if (subscribed) status = *found;
  }
  co_await clock_->sleep(kSettle);

  auto [breath_tx, breath_rx] = runtime::channel<calc::BreathFrame>(kBreathChannelCapacity);
  auto [battery_tx, battery_rx] = runtime::channel<std::uint8_t>(kBatteryChannelCapacity);
  // Copied before breath_tx is moved into the loop's parts. While this copy exists the channel
  // stays open, unless the loop closes it explicitly.
  breath_sender = breath_tx;

  // The loop of an earlier start ends here: only this start's loop feeds
  // breaths from now on.
  loop_.request_stop();
  if (auto stream = co_await p.notifications(); !stream) {
    log->error("Failed to get notification stream: {}", stream.error());
  } else {
    // Each start arms its own source, so the stop request above reaches only the earlier loop. The
    // token is taken before the source moves into loop_.
    auto stop = runtime::StopSource::armed();
    auto stopped = stop.token();
    loop_ = std::move(stop);
    // Built apart from the co_await: g++ 12 destroys temporaries of a full
    // expression holding a co_await twice.
    CalibreLoopParts parts{std::move(*stream), std::move(breath_tx), std::move(battery_tx), std::move(stopped)};
    // The loop runs as a separate task on this coroutine's executor; start_live does not wait for
    // it.
    auto executor = co_await boost::asio::this_coro::executor;
    runtime::spawn(executor, calibre_notification_loop(std::move(parts)));
  }

  // The empty error is a placeholder that both branches below replace. A missing command
  // characteristic and a failed write both end up in written, so one clean-up path serves them.
  std::expected<void, std::string> written = std::unexpected(std::string());
  auto command = find_characteristic(p, calibre::kCommand);
  if (command) {
    log->info("Sending CMD_LIVE (0x01)...");
    written = co_await write_byte(p, *command, calibre::kCmdLive);
    if (!written) written = std::unexpected("Failed to write live command: " + written.error());
  } else {
    written = std::unexpected(std::move(command.error()));
  }
  if (!written) {
    // Take back what this start set up: no loop, no subscription left behind.
    loop_.request_stop();
    breath_sender.reset();
    (void)co_await p.unsubscribe(*breath);
    // Results of the unsubscribes are dropped, so the caller gets the error that made the start
    // fail.
    if (status) (void)co_await p.unsubscribe(*status);
    co_return Failure(std::move(written.error()));
  }
  log->info("Live mode started");
  co_return LiveStreams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
}

// The stop command goes first: if it cannot be written, the subscription and the breath sender are
// left in place and the call can be repeated.
boost::asio::awaitable<std::expected<void, std::string>> CalibreDevice::stop_live() {
  if (!peripheral) co_return Failure("Not connected");
  auto log = log::get(kLog);
  Peripheral& p = *peripheral;
  auto command = find_characteristic(p, calibre::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  log->info("Sending CMD_STOP (0x05)...");
  if (auto r = co_await write_byte(p, *command, calibre::kCmdStop); !r) {
    co_return Failure("Failed to write stop command: " + r.error());
  }
  // Best effort: once the stop command is written, a missing characteristic or a failed
  // unsubscribe no longer turns the result into an error.
  if (auto breath = find_characteristic(p, calibre::kBreath)) (void)co_await p.unsubscribe(*breath);
  breath_sender.reset();
  log->info("Live mode stopped");
  co_return std::expected<void, std::string>{};
}

// Awaits nothing and sends nothing to the device; the peripheral handle and the connected flag
// stay as they are.
void CalibreDevice::teardown() {
  loop_.request_stop();
  breath_sender.reset();
}

// Without a peripheral it still clears the members and succeeds, so a second call is no error.
// With one, the members are cleared only after the link has been closed.
boost::asio::awaitable<std::expected<void, std::string>> CalibreDevice::disconnect() {
  auto log = log::get(kLog);
  if (peripheral) {
    log->info("Disconnecting...");
    if (auto r = co_await peripheral->disconnect(); !r) co_return Failure("Failed to disconnect: " + r.error());
  }
  peripheral.reset();
  connected = false;
  breath_sender.reset();
  log->info("Disconnected");
  co_return std::expected<void, std::string>{};
}

}  // namespace ventalora::ble
