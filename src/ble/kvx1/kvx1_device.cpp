/*
 * Carries a KVX-1 from link to breath stream and back. connect() fills the peripheral handle that
 * the streaming and calibration calls need; without it they answer "Not connected". start_live()
 * subscribes, spawns the notification loop and only then sends the start command, so the loop's
 * stream is in place before breaths are asked for. The device object and its loop share the status
 * cell, the breath channel and the stop source loop_. stop_live() quiets the device but leaves the
 * loop running, while teardown() ends the loop without talking to the device.
 */
#include "ble/kvx1/kvx1_device.h"

#include <chrono>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "ble/link/characteristics.h"
#include "ble/kvx1/kvx1_loop.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace ventalora::ble {

namespace {

constexpr std::string_view kLog = "ventalora_lib::ble::kvx1";
constexpr auto kDiscoverySettle = std::chrono::milliseconds(500);
constexpr auto kSubscribeSettle = std::chrono::milliseconds(300);

using Failure = std::unexpected<std::string>;

// Lists the set bits in table order for the log: read and notify together give "CharPropFlags(READ
// | NOTIFY)", and no known bit gives "CharPropFlags()".
std::string props_debug(std::uint8_t p) {
  static constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
      {props::kBroadcast, "BROADCAST"}, {props::kRead, "READ"},     {props::kWriteWithoutResponse, "WRITE_WITHOUT_RESPONSE"},
      {props::kWrite, "WRITE"},         {props::kNotify, "NOTIFY"}, {props::kIndicate, "INDICATE"}};
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if ((p & bit) == 0) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return "CharPropFlags(" + out + ")";
}

// Takes back what a failed start subscribed; failures are of no interest.
boost::asio::awaitable<void> unsubscribe_all(Peripheral& p, const std::vector<Characteristic>& subscribed) {
  for (const auto& c : subscribed) (void)co_await p.unsubscribe(c);
}

}  // namespace

Kvx1Device::Kvx1Device(std::shared_ptr<runtime::Clock> clock, Kvx1DebugLog debug_log)
    : clock_(std::move(clock)), debug_(std::move(debug_log)) {}

boost::asio::awaitable<std::expected<DeviceInfo, std::string>> Kvx1Device::connect(std::string device_id) {
  auto log = log::get(kLog);
  auto found = co_await find_peripheral(adapter, device_id);
  if (!found) co_return Failure(std::move(found.error()));
  PeripheralHandle p = std::move(*found);
  log->info("Connecting to KVX-1 device {}...", device_id);
  if (auto r = co_await p->connect(); !r) co_return Failure("Failed to connect: " + r.error());
  log->info("Discovering services...");
  if (auto r = co_await p->discover_services(); !r) co_return Failure("Failed to discover services: " + r.error());
  co_await clock_->sleep(kDiscoverySettle);

  auto identity = co_await advertised_identity(*p, DeviceType::Kvx1, "KVX-1", "KVX1-");
  if (!identity) co_return Failure(std::move(identity.error()));
  DeviceInfo info = std::move(*identity);

  // Firmware is optional: a missing characteristic or a failed read is logged and leaves
  // firmware_version as it was, and the connect still succeeds.
  if (auto fw = find_characteristic(*p, kvx1::kFwVersion); !fw) {
    log->warn("KVX-1 FW_VERSION characteristic not found");
  } else if (auto bytes = co_await p->read(*fw); !bytes) {
    log->warn("Could not read KVX-1 FW version: {}", bytes.error());
  } else {
    auto text = firmware_text(*bytes, true);
    log->info("KVX-1 firmware: {}", text.value_or(""));
    info.firmware_version = std::move(text);
  }

  // The members are set only after every step that can fail, so a first connect that fails leaves
  // the later calls answering "Not connected".
  peripheral = std::move(p);
  connected = true;
  log->info("Connected to KVX-1 {} (FW: {})", info.name, debug_form(info.firmware_version));
  co_return info;
}

boost::asio::awaitable<std::expected<LiveStreams, std::string>> Kvx1Device::start_live(LiveOptions options) {
  if (!peripheral) co_return Failure("Not connected");
  auto log = log::get(kLog);
  // p refers to the object behind the member handle across all the awaits below, so this relies on
  // the manager's lock keeping disconnect() from resetting the handle meanwhile.
  Peripheral& p = *peripheral;

  auto breath = find_characteristic(p, kvx1::kBreath);
  if (!breath) co_return Failure(std::move(breath.error()));
  log->info("KVX-1: BREATH characteristic found: uuid={}, props={}", breath->uuid.text(),
            props_debug(breath->properties));
  debug_.write(fmt::format("BREATH char found: uuid={} props={}", breath->uuid.text(), props_debug(breath->properties)));
  if (auto r = co_await p.subscribe(*breath); !r) {
    debug_.write("SUBSCRIBE BREATH failed: " + r.error());
    co_return Failure("Failed to subscribe to KVX-1 breath: " + r.error());
  }
  // Each successful subscription is added here, so a failed start command can undo exactly what
  // this start subscribed.
  std::vector<Characteristic> subscribed{*breath};
  log->info("KVX-1: subscribed to BREATH characteristic");
  debug_.write("subscribed to BREATH characteristic");

  // Only BREATH is required. Without STATUS the start goes on, and sensor_status() just gets no
  // new values from it.
  if (auto status = find_characteristic(p, kvx1::kStatus)) {
    auto status_subscribed = co_await p.subscribe(*status);
    if (status_subscribed) subscribed.push_back(*status);
  }
  bool raw_flows = false;
  if (options.raw_wanted) {
    if (auto raw = find_characteristic(p, kvx1::kRaw)) {
      auto raw_subscribed = co_await p.subscribe(*raw);
      raw_flows = raw_subscribed.has_value();
      if (raw_flows) subscribed.push_back(*raw);
    }
  }
  // The channel is made even when no raw samples were asked for, because the loop's parts need a
  // sender. Its receiver is handed out only if raw_flows is true.
  auto [raw_tx, raw_rx] = runtime::channel<Kvx1RawSample>(kRawChannelCapacity);
  auto raw_dropped = std::make_shared<RawDropCount>();
  co_await clock_->sleep(kSubscribeSettle);

  auto [breath_tx, breath_rx] = runtime::channel<calc::BreathFrame>(kBreathChannelCapacity);
  auto [battery_tx, battery_rx] = runtime::channel<std::uint8_t>(kBatteryChannelCapacity);
  // This copy can hold the breath channel open after the loop has let its own sender go, which is
  // why the loop closes the channel itself when the link is lost.
  breath_sender = breath_tx;

  // The loop of an earlier start ends here: only this start's loop feeds
  // breaths from now on.
  loop_.request_stop();
  auto stream = co_await p.notifications();
  if (!stream) {
    log->error("KVX-1: failed to get notification stream: {}", stream.error());
  } else {
    auto stop = runtime::StopSource::armed();
    // The token is taken before the source moves into loop_; through it a later
    // loop_.request_stop() reaches this loop, even while it waits for a notification or for
    // channel room.
    auto stopped = stop.token();
    loop_ = std::move(stop);
    // Built apart from the co_await: g++ 12 destroys temporaries of a full
    // expression holding a co_await twice.
    Kvx1LoopParts parts{std::move(*stream), std::move(breath_tx), std::move(raw_tx), status_cell, debug_,
                        std::move(stopped), raw_dropped};
    auto executor = co_await boost::asio::this_coro::executor;
    runtime::spawn(executor, kvx1_notification_loop(std::move(parts)));
  }

  // Starts out as an error with empty text; both branches below replace it, so one check covers a
  // missing command characteristic and a failed write alike.
  std::expected<void, std::string> started = std::unexpected(std::string());
  auto command = find_characteristic(p, kvx1::kCommand);
  if (command) {
    started = co_await write_byte(p, *command, kvx1::kCmdStart);
    if (!started) started = std::unexpected("Failed to write CMD_START: " + started.error());
  } else {
    started = std::unexpected(std::move(command.error()));
  }
  if (!started) {
    // Take back what this start set up: no loop, no subscription left behind.
    loop_.request_stop();
    breath_sender.reset();
    co_await unsubscribe_all(p, subscribed);
    co_return Failure(std::move(started.error()));
  }
  log->info("KVX-1: CMD_START sent");
  if (raw_flows) {
    // Raw output is switched on only after CMD_START went through. A failure here does not fail
    // the start: breaths still flow and raw_rx is still handed back.
    if (auto r = co_await write_byte(p, *command, kvx1::kCmdRawOn)) {
      log->info("KVX-1: CMD_RAW_ON sent");
    } else {
      log->warn("KVX-1: CMD_RAW_ON failed, no raw stream: {}", r.error());
    }
  }
  LiveStreams streams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
  if (raw_flows) {
    streams.raw_rx = std::move(raw_rx);
    streams.raw_dropped = std::move(raw_dropped);
  }
  co_return streams;
}

boost::asio::awaitable<std::expected<void, std::string>> Kvx1Device::stop_live() {
  if (!peripheral) co_return Failure("Not connected");
  Peripheral& p = *peripheral;
  auto command = find_characteristic(p, kvx1::kCommand);
  if (!command) co_return Failure(std::move(command.error()));
  // CMD_STOP goes first and is the only write that can fail the stop; returning here leaves
  // subscriptions and sender untouched, so the stop can be tried again. The steps after it are
  // best effort and their results are ignored.
  if (auto r = co_await write_byte(p, *command, kvx1::kCmdStop); !r) {
    co_return Failure("Failed to write CMD_STOP: " + r.error());
  }
  (void)co_await write_byte(p, *command, kvx1::kCmdRawOff);
  for (const Uuid& uuid : {kvx1::kRaw, kvx1::kBreath}) {
    if (auto c = find_characteristic(p, uuid)) (void)co_await p.unsubscribe(*c);
  }
  // The loop still holds its own sender, so this alone does not close the breath channel.
  breath_sender.reset();
  log::get(kLog)->info("KVX-1: streaming stopped");
  co_return std::expected<void, std::string>{};
}

// Leaves peripheral and connected alone, because the link may still be up when this is called
// after a failed disconnect.
void Kvx1Device::teardown() {
  loop_.request_stop();
  breath_sender.reset();
}

boost::asio::awaitable<std::optional<Kvx1SensorStatus>> Kvx1Device::sensor_status() {
  // disconnect() does not clear status_cell, so this check is what keeps an old status from being
  // reported while unconnected.
  if (!connected) co_return std::nullopt;
  auto latest = co_await status_cell->lock();
  co_return *latest;
}

// Succeeds at once when there is no link, so a second call is harmless. The loop is not told to
// stop here; it ends when its notification stream does.
boost::asio::awaitable<std::expected<void, std::string>> Kvx1Device::disconnect() {
  if (peripheral) {
    log::get(kLog)->info("KVX-1: disconnecting...");
    if (auto r = co_await peripheral->disconnect(); !r) co_return Failure("Failed to disconnect: " + r.error());
  }
  peripheral.reset();
  connected = false;
  breath_sender.reset();
  co_return std::expected<void, std::string>{};
}

}  // namespace ventalora::ble
