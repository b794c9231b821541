/*
 * Runs the connection to a breath analyser: connecting starts a notification loop that decodes
 * each value by its characteristic, updates the shared state under a mutex and passes breaths and
 * status updates to separate channels. Going live puts a new breath sender into a cell that the
 * loop reads for each breath, so one loop serves successive live sessions. Settings and the
 * recording start go out as paced command writes, while what the device reports comes back through
 * the loop. A connect must precede live mode and commands, because both need the peripheral it
 * stores; teardown stops the loop and releases that peripheral and the senders.
 */
#include "ble/vo2master/vo2master_device.h"

#include <chrono>
#include <variant>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "ble/link/characteristics.h"
#include "ble/manager/classify.h"
#include "ble/vo2master/vo2master_records.h"
#include "ble/vo2master/vo2master_settings.h"
#include "calc/number_text.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

namespace vu = vo2master_uuids;

constexpr std::string_view kLogTarget = "ventalora_lib::ble::vo2master";
// Waited after each successful command write, so the nine connection commands take at least 1.8 s.
constexpr auto kCommandPause = std::chrono::milliseconds(200);
constexpr std::uint16_t kStartRecording = 2;  // device state "recording"

std::shared_ptr<spdlog::logger> logger() { return log::get(kLogTarget); }

std::string quoted_or_absent(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : std::string("absent");
}

std::string number_or_absent(std::optional<double> value) {
  return value ? calc::shortest_text(*value) : std::string("absent");
}

// An empty result is not an error: the loop then tries the command output and reference
// characteristics.
std::optional<Vo2MasterRecordKind> record_kind(const Uuid& uuid) {
  if (uuid == vu::kVentilatory) return Vo2MasterRecordKind::ventilatory;
  if (uuid == vu::kGasExchange) return Vo2MasterRecordKind::gas_exchange;
  if (uuid == vu::kEnvironment) return Vo2MasterRecordKind::environment;
  return std::nullopt;
}

// A Device Information text; none when the characteristic is missing, its
// read fails (logged) or it holds nothing but blanks.
boost::asio::awaitable<std::optional<std::string>> read_text(Peripheral& peripheral, const Uuid& uuid) {
  auto characteristic = find_characteristic(peripheral, uuid);
  if (!characteristic) co_return std::nullopt;
  auto bytes = co_await peripheral.read(*characteristic);
  if (!bytes) {
    logger()->warn("VO2 Master: could not read {}: {}", uuid.text(), bytes.error());
    co_return std::nullopt;
  }
  co_return device_text(*bytes);
}

// Takes the mutex itself, so callers must have released it. The loop's rejected-record branch
// already holds the lock and therefore calls snapshot() directly.
Vo2MasterStatus snapshot_of(const SharedVo2MasterState& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.state.snapshot();
}

// Sends a status after a command output or reference reading.
void publish_from_loop(const SharedVo2MasterState& shared, const runtime::Sender<Vo2MasterStatusUpdate>& status_tx,
                       std::optional<AnalyserEvent> event) {
  // A command output that yields no event still publishes a fresh status; only this log line is
  // skipped.
  if (event) {
    logger()->info("VO2 Master {}: {} {}", event->kind,
                   event->code ? std::to_string(*event->code) : std::string("absent"), event->message);
  }
  // try_send does not suspend, so a missing listener costs a debug line and never stalls the loop.
  // The snapshot takes the lock anew, after the caller's update has released it.
  if (status_tx.try_send(Vo2MasterStatusUpdate{std::move(event), snapshot_of(shared)}) != runtime::TrySend::ok) {
    logger()->debug("VO2 Master: no one listening for status");
  }
}

boost::asio::awaitable<void> hand_on_breath(const calc::BreathFrame& frame, BreathSenderCell& cell,
                                            const runtime::StopToken& stop) {
  logger()->debug("VO2 Master breath #{}: FeO2={}% FeCO2={}% VO2={} VCO2={} Tv={}mL", frame.breath_count,
                  calc::fixed_text(frame.oxygen_pct, 2), calc::fixed_text(frame.carbon_dioxide_pct, 2),
                  number_or_absent(frame.device_vo2_ml_min), number_or_absent(frame.device_vco2_ml_min),
                  calc::fixed_text(frame.breath_volume_ml, 0));
  // The sender is copied out so that the lock is gone before the await below. Holding it across a
  // suspension would block start_live and teardown, which take the same mutex.
  std::optional<runtime::Sender<calc::BreathFrame>> tx;
  {
    std::lock_guard lock(cell.mutex);
    tx = cell.sender;
  }
  // An empty cell counts as a refusal, so a breath that arrives outside live mode is dropped with
  // the same log line as one whose receiver is gone.
  const runtime::Delivery sent =
      tx ? co_await runtime::send_or_stop(*tx, frame, stop) : runtime::Delivery::refused;
  if (sent == runtime::Delivery::refused) {
    logger()->debug("VO2 Master: breath #{} dropped, live mode is not receiving", frame.breath_count);
  }
}

}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> vo2master_send_command(Peripheral& peripheral,
                                                                                 const Characteristic& command,
                                                                                 runtime::Clock& clock,
                                                                                 std::uint16_t id,
                                                                                 std::uint16_t value) {
  const auto bytes = encode_command(id, value);
  // With response, unless the device offers only the write without one.
  const bool unacknowledged = !command.has(props::kWrite) && command.has(props::kWriteWithoutResponse);
  auto written = co_await peripheral.write(command, bytes,
                                           unacknowledged ? WriteType::without_response : WriteType::with_response);
  if (!written) co_return std::unexpected(fmt::format("Failed to write command {}: {}", id, written.error()));
  // The pause follows the write, so it also separates the last command of a sequence from whatever
  // the caller does next. A failed write returns without pausing.
  co_await clock.sleep(kCommandPause);
  co_return std::expected<void, std::string>{};
}

// The list order is the sending order. Command 3 takes only two values: code 4 is sent as 4 and
// every other code as 1, so code 2 gives {3, 1}. Commands 3 and 20 come before 4 and 21, as they
// do in change_settings.
std::vector<Vo2MasterCommand> vo2master_connection_commands(std::uint8_t venturi_code, std::uint8_t mask_code) {
  return {{3, venturi_code == 4 ? 4 : 1}, {20, mask_code}, {11, 1}, {32, 1}, {2, 0},
          {19, 0},                        {4, 0},          {21, 0}, {33, 0}};
}

boost::asio::awaitable<void> vo2master_notification_loop(runtime::Receiver<Notification> stream,
                                                         std::shared_ptr<SharedVo2MasterState> state,
                                                         std::shared_ptr<BreathSenderCell> breath_cell,
                                                         runtime::Sender<Vo2MasterStatusUpdate> status_tx,
                                                         runtime::StopToken stop) {
  logger()->info("VO2 Master notification loop started");
  for (;;) {
    auto received = co_await runtime::recv_or_stop(stream, stop);
    if (received.stopped) {  // torn down: the record lets go of everything itself
      logger()->info("VO2 Master notification loop ended");
      co_return;
    }
    auto& note = received.item;
    // An empty item means that the stream ended by itself. This leaves the loop for the closing
    // step below, which a requested stop skips by returning above.
    if (!note) break;
    const Uuid& uuid = note->characteristic;
    const std::vector<std::uint8_t>& value = note->value;
    if (const auto kind = record_kind(uuid)) {
      RecordOutcome outcome;
      std::optional<Vo2MasterStatus> status;
      {
        std::lock_guard lock(state->mutex);
        outcome = state->state.accept_record(*kind, value);
        // The snapshot is taken under the same lock as the rejected record, so no other update can
        // slip in between. It is filled only for an error, the one case that reads it below.
        if (std::holds_alternative<Vo2MasterRecordError>(outcome)) status = state->state.snapshot();
      }
      // An outcome that is neither a breath nor an error sends nothing. The lock is already
      // released here, because handing on a breath can suspend.
      if (const auto* frame = std::get_if<calc::BreathFrame>(&outcome)) {
        co_await hand_on_breath(*frame, *breath_cell, stop);
      } else if (const auto* error = std::get_if<Vo2MasterRecordError>(&outcome)) {
        logger()->debug("VO2 Master: dropped {} ({} bytes)", record_error_variant(*error), value.size());
        (void)status_tx.try_send(Vo2MasterStatusUpdate{std::nullopt, std::move(*status)});
      }
    } else if (uuid == vu::kCommandOutput) {
      const auto output = decode_command_output(value);
      // Output that cannot be decoded leaves the state untouched and publishes no status.
      if (!output) {
        logger()->debug("VO2 Master: ignored {}-byte command output", value.size());
        continue;
      }
      std::optional<AnalyserEvent> event;
      {
        // The lock covers the update alone, since publish_from_loop takes it again for its
        // snapshot.
        std::lock_guard lock(state->mutex);
        event = state->state.apply_command_output(output->id, output->value);
      }
      publish_from_loop(*state, status_tx, std::move(event));
    } else if (uuid == vu::kReference) {
      const auto reading = decode_reference(value);
      if (!reading) continue;
      // Unlike a command output, a decoded reference reading always produces an event, so this one
      // is not optional.
      AnalyserEvent event;
      {
        std::lock_guard lock(state->mutex);
        event = state->state.apply_reference(*reading);
      }
      publish_from_loop(*state, status_tx, std::move(event));
    } else {
      logger()->debug("VO2 Master notification from {}: {} bytes", uuid.text(), value.size());
    }
  }
  // The stream ends with the link: so does the breath stream, so that the
  // pipeline reports the analyser gone (the cell would keep it open).
  {
    std::lock_guard lock(breath_cell->mutex);
    // The cell is empty when no live session has been started, and then there is nothing to close.
    if (breath_cell->sender) breath_cell->sender->close();
  }
  logger()->info("VO2 Master notification loop ended");
}

Vo2MasterDevice::Vo2MasterDevice(std::uint8_t venturi_code, std::uint8_t mask_code,
                                 std::shared_ptr<runtime::Clock> clock)
    : clock_(std::move(clock)) {
  // No lock is needed, because the loop that shares this state is spawned only by connect.
  state_->state.expected_venturi = venturi_code;
  state_->state.expected_mask = mask_code;
}

boost::asio::awaitable<std::expected<DeviceInfo, std::string>> Vo2MasterDevice::connect(std::string device_id) {
  using Failure = std::unexpected<std::string>;
  if (!adapter_) co_return Failure("BLE adapter not set. Call scan first.");
  auto listed = co_await adapter_->peripherals();
  if (!listed) co_return Failure("Failed to get peripherals: " + listed.error());
  PeripheralHandle peripheral;
  for (const auto& p : *listed) {
    // Null entries are skipped. The device must be among those the adapter lists now, otherwise
    // the connect ends with "not found".
    if (p && p->id() == device_id) {
      peripheral = p;
      break;
    }
  }
  if (!peripheral) co_return Failure(fmt::format("Device {} not found", device_id));

  logger()->info("Connecting to VO2 Master {}...", device_id);
  if (auto linked = co_await peripheral->connect(); !linked) co_return Failure("Failed to connect: " + linked.error());
  if (auto found = co_await peripheral->discover_services(); !found) {
    co_return Failure("Failed to discover services: " + found.error());
  }

  // Both texts are optional: a missing or unreadable one is logged as absent and does not fail the
  // connect.
  const auto model = co_await read_text(*peripheral, vu::kModelNumber);
  const auto revision = co_await read_text(*peripheral, vu::kFirmwareRevision);
  logger()->info("VO2 Master model number {}, firmware revision {}", quoted_or_absent(model),
                 quoted_or_absent(revision));

  // The model-number text carries the firmware generation on these devices.
  if (model) {
    // The check applies only to a model text that was read, so a device without one gets through.
    // A text with no recognisable major version is refused just like a version below 2.
    const auto major = firmware_major_version(*model);
    if (!major || *major < 2) {
      (void)co_await peripheral->disconnect();
      co_return Failure(fmt::format("VO2 Master firmware {} is not supported. Ventalora needs firmware 2.x — update "
                                    "the analyzer with the VO2 Master Manager app.",
                                    *model));
    }
  }
  // Settings and the recording start both go through this characteristic, so its absence ends the
  // connect here, before a loop exists that would need stopping.
  if (!find_characteristic(*peripheral, vu::kCommand)) {
    (void)co_await peripheral->disconnect();
    co_return Failure("Device does not expose the VO2 Master command characteristic");
  }
  {
    // On a reconnect the loop of the earlier connection may still be running, as it is stopped
    // only further down, so this write needs the lock.
    std::lock_guard lock(state_->mutex);
    state_->state.model_number = model;
    state_->state.firmware_revision = revision;
  }

  // The stream is opened and its loop spawned before any subscription is made, so that the first
  // notifications already have a reader.
  auto stream = co_await peripheral->notifications();
  if (!stream) co_return Failure("Failed to get notification stream: " + stream.error());
  auto [status_tx, status_rx] = runtime::unbounded_channel<Vo2MasterStatusUpdate>();
  const auto executor = co_await boost::asio::this_coro::executor;
  // Stops the loop of an earlier connect before its source is overwritten; after the assignment
  // that loop could no longer be reached through this member.
  loop_stop_.request_stop();
  loop_stop_ = runtime::StopSource::armed();
  runtime::spawn(executor,
                 vo2master_notification_loop(std::move(*stream), state_, breath_cell_, status_tx, loop_stop_.token()));
  // Moved only after the loop has been given its copy; the other way round, the loop would have
  // received a moved-from sender.
  status_sender_ = std::move(status_tx);
  status_receiver_ = std::move(status_rx);

  // Neither of these is required: a failure is logged and the connect goes on. The three breath
  // characteristics are subscribed in start_live instead.
  for (const Uuid& uuid : {vu::kCommandOutput, vu::kReference}) {
    auto characteristic = find_characteristic(*peripheral, uuid);
    if (!characteristic) {
      logger()->warn("VO2 Master: {}", characteristic.error());
      continue;
    }
    if (auto subscribed = co_await peripheral->subscribe(*characteristic); !subscribed) {
      logger()->warn("VO2 Master: subscribe {} failed: {}", uuid.text(), subscribed.error());
    }
  }

  auto advertised = co_await peripheral->properties();
  if (!advertised) {
    teardown();  // the loop must not outlive a record that never connected
    co_return Failure("Failed to get properties: " + advertised.error());
  }
  // There are two layers: the outer failure was handled above, while an empty inner value means
  // there are no properties, which leads to the fallback name and leaves the signal strength
  // unset.
  std::string name = *advertised ? shown_name((*advertised)->local_name) : std::string();
  if (name.empty()) name = "VO2 Master";

  // Set before the command sequence, because send_commands refuses to run without a stored
  // peripheral.
  peripheral_ = peripheral;
  connected_ = true;

  const auto [venturi, mask] = expected_settings();
  // A failed write ends the sequence but not the connect, so the commands after it are not sent.
  if (auto sent = co_await send_commands(vo2master_connection_commands(venturi, mask)); !sent) {
    logger()->warn("VO2 Master: connection sequence incomplete: {}", sent.error());
  }
  // This status waits in the unbounded channel until someone takes the receiver.
  publish_status(std::nullopt);

  DeviceInfo info;
  info.id = device_id;
  info.name = name;
  info.device_type = DeviceType::Vo2Master;
  if (*advertised) info.rssi = (*advertised)->rssi;
  info.connected = true;
  {
    // The text is built after the command sequence, so it can include what the device has reported
    // in the meantime. The lock is needed because the loop is running by now.
    std::lock_guard lock(state_->mutex);
    info.firmware_version = vo2master_status_text(state_->state);
  }
  info_ = info;
  logger()->info("Connected to VO2 Master: {}", name);
  co_return info;
}

boost::asio::awaitable<std::expected<LiveStreams, std::string>> Vo2MasterDevice::start_live(LiveOptions) {
  using Failure = std::unexpected<std::string>;
  if (!peripheral_) co_return Failure("Not connected");
  auto [breath_tx, breath_rx] = runtime::channel<calc::BreathFrame>(kBreathChannelCapacity);
  {
    std::lock_guard lock(state_->mutex);
    // Parts of a breath left from earlier records are dropped, so that they are not joined with
    // the first records of this session.
    state_->state.discard_partial_breath();
  }
  std::optional<runtime::Sender<calc::BreathFrame>> displaced;
  {
    std::lock_guard lock(breath_cell_->mutex);
    // The new sender is in place before the subscriptions, so early breaths have somewhere to go.
    // The previous one is kept until the start has succeeded.
    displaced = std::exchange(breath_cell_->sender, std::move(breath_tx));
  }
  // A failed start gives the cell back to the stream that had it.
  auto restore = [&] {
    // Meant to run once, since it moves `displaced` away; each failure path returns right after
    // it. If there was no earlier stream, this empties the cell again.
    std::lock_guard lock(breath_cell_->mutex);
    breath_cell_->sender = std::move(displaced);
  };

  // All three are required here, in contrast to the subscriptions made in connect: the first one
  // that is missing or fails aborts the start.
  for (const Uuid& uuid : {vu::kVentilatory, vu::kGasExchange, vu::kEnvironment}) {
    auto characteristic = find_characteristic(*peripheral_, uuid);
    if (!characteristic) {
      restore();
      co_return Failure(characteristic.error());
    }
    if (auto subscribed = co_await peripheral_->subscribe(*characteristic); !subscribed) {
      restore();
      co_return Failure(fmt::format("Failed to subscribe to {}: {}", uuid.text(), subscribed.error()));
    }
  }
  auto command = find_characteristic(*peripheral_, vu::kCommand);
  if (!command) {
    restore();
    co_return Failure(command.error());
  }
  // Recording is requested last, when the subscriptions and the breath sender are ready, so its
  // first records are not missed.
  if (auto sent = co_await vo2master_send_command(*peripheral_, *command, *clock_, 1, kStartRecording); !sent) {
    restore();
    co_return Failure(sent.error());
  }
  logger()->info("VO2 Master live mode started");
  // The stream of an earlier start ends here, instead of lingering until disconnect.
  displaced.reset();
  // Nothing is ever sent on the battery channel: its sender is local and goes away on return, and
  // the receiver only fills the slot in LiveStreams.
  auto [battery_tx, battery_rx] = runtime::channel<std::uint8_t>(1);
  co_return LiveStreams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
}

boost::asio::awaitable<std::expected<void, std::string>> Vo2MasterDevice::stop_live() {
  if (!peripheral_) co_return std::unexpected(std::string("Not connected"));
  // Missing characteristics and failed unsubscribes are passed over, so stopping succeeds whenever
  // a peripheral is stored. The loop, the status channel and the sender in the cell remain; the
  // next start_live replaces that sender.
  for (const Uuid& uuid : {vu::kVentilatory, vu::kGasExchange, vu::kEnvironment}) {
    auto characteristic = find_characteristic(*peripheral_, uuid);
    if (!characteristic) continue;
    (void)co_await peripheral_->unsubscribe(*characteristic);
  }
  logger()->info("VO2 Master live mode stopped");
  co_return std::expected<void, std::string>{};
}

std::optional<RecordingSnapshot> Vo2MasterDevice::recording_snapshot() const {
  if (!connected_) return std::nullopt;
  // One lock covers all three values, so the settings and the event describe the same moment.
  std::lock_guard lock(state_->mutex);
  return RecordingSnapshot{state_->state.expected_venturi, state_->state.expected_mask,
                           state_->state.snapshot_event()};
}

boost::asio::awaitable<std::expected<void, std::string>> Vo2MasterDevice::disconnect() {
  if (peripheral_) {
    logger()->info("Disconnecting VO2 Master...");
    // A failure returns before the teardown, so the peripheral is kept and the call can be
    // repeated. Without a peripheral the teardown still runs and the call succeeds.
    if (auto done = co_await peripheral_->disconnect(); !done) {
      co_return std::unexpected("Failed to disconnect: " + done.error());
    }
  }
  teardown();
  logger()->info("VO2 Master disconnected");
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> Vo2MasterDevice::calibrate() {
  // Calibration always fails with this fixed text, connected or not.
  co_return std::unexpected(std::string(kVo2MasterCalibrationError));
}

void Vo2MasterDevice::teardown() {
  // This is only a request: the loop ends when it next sees the token. It holds its own shared
  // pointers to the state and the cell, so both outlive this call.
  loop_stop_.request_stop();
  peripheral_.reset();
  connected_ = false;
  // The loop has a copy of this sender, so the channel is without senders only once the loop has
  // ended too.
  status_sender_.reset();
  std::lock_guard lock(breath_cell_->mutex);
  // A stopped loop returns without closing the breath stream, so the cell has to let go of its
  // sender here.
  breath_cell_->sender.reset();
}

boost::asio::awaitable<std::expected<void, std::string>> Vo2MasterDevice::send_commands(
    std::vector<Vo2MasterCommand> commands) {
  if (!peripheral_) co_return std::unexpected(std::string("Not connected"));
  auto command = find_characteristic(*peripheral_, vu::kCommand);
  if (!command) co_return std::unexpected(command.error());
  // Sending ends at the first failure and undoes nothing: if the second of four commands fails,
  // the first stays written and the last two are never sent.
  for (const auto& [id, value] : commands) {
    auto sent = co_await vo2master_send_command(*peripheral_, *command, *clock_, id, value);
    if (!sent) co_return sent;
  }
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> Vo2MasterDevice::change_settings(std::uint8_t venturi_code,
                                                                                          std::uint8_t mask_code) {
  {
    std::lock_guard lock(state_->mutex);
    // The expected values change before anything is written, so replies to the new settings meet
    // the new expectation. They stay changed even if no device is connected or a write fails.
    state_->state.expect_settings(venturi_code, mask_code);
  }
  const std::string venturi = expected_venturi_text(venturi_code);
  const std::string mask = mask_text(mask_code);
  // Listeners learn of the requested settings before the writes, whose pauses alone take 0.8 s for
  // the four commands.
  publish_status(AnalyserEvent{std::nullopt, "settings", fmt::format("venturi={} mask={}", venturi, mask)});
  // The device is told only 4 or 1, while the expected state and the texts keep the full code: for
  // code 2 the command carries 1 and the state keeps 2.
  const std::uint16_t device_venturi = venturi_code == 4 ? 4 : 1;
  std::vector<Vo2MasterCommand> commands{{3, device_venturi}, {20, mask_code}, {4, 0}, {21, 0}};
  auto sent = co_await send_commands(std::move(commands));
  if (!sent) co_return sent;
  logger()->info("VO2 Master settings: venturi={} mask={}", venturi, mask);
  co_return std::expected<void, std::string>{};
}

void Vo2MasterDevice::publish_status(std::optional<AnalyserEvent> event) {
  // There is no sender before the first connect or after a teardown, and the event is then dropped
  // silently.
  if (!status_sender_) return;
  (void)status_sender_->try_send(Vo2MasterStatusUpdate{std::move(event), snapshot_of(*state_)});
}

std::pair<std::uint8_t, std::uint8_t> Vo2MasterDevice::expected_settings() const {
  // The pair is copied under one lock, so a concurrent change_settings cannot mix an old code with
  // a new one. The caller can then await without holding the mutex.
  std::lock_guard lock(state_->mutex);
  return {state_->state.expected_venturi, state_->state.expected_mask};
}

std::optional<Vo2MasterStatus> Vo2MasterDevice::status() const {
  if (!connected_) return std::nullopt;
  return snapshot_of(*state_);
}

std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> Vo2MasterDevice::take_status_receiver() {
  // The exchange leaves an empty optional behind, where a plain move would leave a moved-from
  // receiver in it. Each connect therefore supplies one taker, and a second call gets none until
  // the next connect.
  return std::exchange(status_receiver_, std::nullopt);
}

}  // namespace ventalora::ble
