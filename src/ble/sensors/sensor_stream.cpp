/*
 * Turns the raw notifications of a heart-rate or power sensor into decoded records on a channel.
 * Each start creates a channel, moves its sending end into a spawned task together with a
 * peripheral handle and a stop token, and returns the receiving end. The task loops through
 * next_notification, a parser and deliver; both helpers report an end as a Wake, so the foot of
 * the loop alone decides whether to go on. The power task also keeps the shared counters, under
 * their mutex, and writes to the event log.
 */
#include "ble/sensors/sensor_stream.h"

#include <algorithm>

#include <fmt/format.h>

#include "ble/sensors/crank_cadence.h"
#include "ble/link/frame_text.h"
#include "ble/sensors/indoor_bike.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "runtime/stop.h"

namespace ventalora::ble {

namespace {

using boost::asio::awaitable;
using Stop = runtime::StopToken;

// Why a task stopped waiting.
enum class Wake { notification, stream_ended, receiver_gone, stopped };

// The notification is set only with Wake::notification, so the tasks test wake before they
// dereference it.
struct Next {
  Wake wake;
  std::optional<Notification> notification;
};

// The next notification, or why there is none: the stream ended, the
// receiver went away while nothing arrived, or the driver is gone.
template <class T>
awaitable<Next> next_notification(runtime::Receiver<Notification>& stream, const runtime::Sender<T>& tx,
                                  const Stop& stop) {
  auto woke = co_await runtime::recv_or_stop(stream, stop, tx);
  // The item is tested first, so a value already taken from the stream is handed on whatever the
  // flags say. With no item and no flag set, the stream itself has ended.
  if (woke.item) co_return Next{Wake::notification, std::move(woke.item)};
  if (woke.stopped) co_return Next{Wake::stopped, std::nullopt};
  if (woke.consumer_gone) co_return Next{Wake::receiver_gone, std::nullopt};
  co_return Next{Wake::stream_ended, std::nullopt};
}

// Sends, waiting while the channel is full; gives why it could not.
template <class T>
awaitable<std::optional<Wake>> deliver(const runtime::Sender<T>& tx, T item, const Stop& stop) {
  const runtime::Delivery sent = co_await runtime::send_or_stop(tx, std::move(item), stop);
  switch (sent) {
    case runtime::Delivery::sent:
      co_return std::nullopt;
    case runtime::Delivery::refused:
      co_return Wake::receiver_gone;
    case runtime::Delivery::stopped:
      co_return Wake::stopped;
  }
  // The switch returns for each of its three cases; any other value would end the task as stopped.
  co_return Wake::stopped;
}

// The parameters are taken by value, so the coroutine frame owns them and needs nothing from the
// HeartRateStream that started it. Returning destroys tx, which closes the channel.
awaitable<void> hr_stream_task(PeripheralHandle peripheral, runtime::Sender<HeartRateMeasurement> tx, Uuid target,
                               Stop stop) {
  auto logger = log::get(log::kBleManager);
  auto stream = co_await peripheral->notifications();
  // The caller already holds the receiver by now, so it sees this failure as a channel that closes
  // without a record.
  if (!stream) {
    logger->warn("Failed to get HR notification stream: {}", stream.error());
    co_return;
  }
  logger->info("HR notification stream started");
  for (;;) {
    auto next = co_await next_notification(*stream, tx, stop);
    // Stays empty after a value of another characteristic or a completed send, and the loop goes
    // on. Any Wake stored here ends the task; an ended stream gets only the closing log line.
    std::optional<Wake> end;
    if (next.wake != Wake::notification) {
      end = next.wake;
    } else if (next.notification->characteristic == target) {
      auto m = parse_heart_rate(next.notification->value);
      if (!m) {
        logger->warn("HR parse error: {}", m.error());
        continue;
      }
      end = co_await deliver(tx, std::move(*m), stop);
    }
    if (!end) continue;
    if (*end == Wake::receiver_gone) logger->info("HR receiver dropped, stopping stream");
    if (*end == Wake::stopped) logger->info("HR sensor removed, stopping stream");
    break;
  }
  logger->info("HR notification stream ended");
}

// What the power task owns. The event log and the counters are shared pointers, so they remain
// valid if the driver goes first.
struct PowerTask {
  PeripheralHandle peripheral;
  SharedEventLog event_log;
  std::shared_ptr<PowerStatsCell> stats;
  runtime::Sender<CyclingPowerMeasurement> tx;
  Uuid target;
  PowerSource source;
};

// Counts one target frame into the shared counters.
void count_target_frame(PowerStatsCell& cell, const std::string& frame,
                        const std::expected<CyclingPowerMeasurement, std::string>& decoded) {
  // One lock covers the whole update, so PowerStatsCell::copy() never mixes the values of two
  // frames.
  std::lock_guard lock(cell.mutex);
  PowerStreamStats& s = cell.stats;
  s.notifs_any += 1;
  s.notifs_target += 1;
  s.last_frame = frame;
  // A failed frame leaves last_power_w and last_cadence_rpm at the values of the last good one;
  // the next good frame clears the error text.
  if (!decoded) {
    s.last_parse_ok = false;
    s.last_parse_error = decoded.error();
    return;
  }
  s.last_parse_ok = true;
  s.last_parse_error.reset();
  s.last_power_w = decoded->instantaneous_power_w;
  s.last_cadence_rpm = decoded->cadence_rpm;
}

awaitable<void> power_stream_task(PowerTask task, Stop stop) {
  auto logger = log::get(log::kBleManager);
  auto stream = co_await task.peripheral->notifications();
  if (!stream) {
    logger->warn("Failed to get power notification stream: {}", stream.error());
    task.event_log->push(fmt::format("power stream: failed to open notifications: {}", stream.error()));
    co_return;
  }
  logger->info("Power notification stream started ({})", power_source_name(task.source));
  std::uint64_t frames = 0;
  // Lives outside the loop, so one object sees the decoded frames of this stream in order, and a
  // new stream starts with a fresh one.
  CrankCadence cadence;
  for (;;) {
    auto next = co_await next_notification(*stream, task.tx, stop);
    std::optional<Wake> end;
    if (next.wake != Wake::notification) {
      end = next.wake;
    } else if (next.notification->characteristic != task.target) {
      // The guard ends with this branch, so the mutex is not held across a co_await. Three values
      // of other characteristics and five target frames give notifs_any 8 and notifs_target 5.
      std::lock_guard lock(task.stats->mutex);
      task.stats->stats.notifs_any += 1;
    } else {
      const auto& value = next.notification->value;
      // Both parsers give the same record type, so everything after this line is common to the two
      // sources.
      auto m = task.source == PowerSource::FtmsIndoorBike ? parse_indoor_bike_data(value) : parse_cycling_power(value);
      // Counted before the decode result is looked at, so a frame that fails to parse also uses up
      // a number.
      frames += 1;
      const std::string frame = frame_text(value);
      count_target_frame(*task.stats, frame, m);
      if (!m) {
        task.event_log->push(fmt::format("frame #{} parse error: {} [{}]", frames, m.error(), frame));
        logger->warn("Power parse error: {}", m.error());
        continue;
      }
      // Logs frames 1, 20, 40, 60 and so on, to keep a long ride from flooding the event log. If
      // frame 20 fails to parse, its error line stands instead and the next sample is frame 40.
      if (frames == 1 || frames % 20 == 0) {
        task.event_log->push(fmt::format("frame #{}: {} W, cadence {}, [{}]", frames, m->instantaneous_power_w,
                                         cadence_text(m->cadence_rpm), frame));
      }
      cadence.apply(*m);
      end = co_await deliver(task.tx, std::move(*m), stop);
    }
    if (!end) continue;
    if (*end == Wake::receiver_gone) logger->info("Power receiver dropped, stopping stream");
    if (*end == Wake::stopped) logger->info("Power sensor removed, stopping stream");
    break;
  }
  logger->info("Power notification stream ended");
  // The total includes frames that failed to parse and a last one that could not be delivered.
  task.event_log->push(fmt::format("power stream ended after {} target frame(s)", frames));
}

}  // namespace

// The whole list is searched for the first choice before the second is considered, so a list with
// 0x2AD2 ahead of 0x2A63 still gives CyclingPower.
std::expected<std::pair<Uuid, PowerSource>, std::string> choose_power_source(std::span<const Uuid> discovered) {
  auto offers = [&](const Uuid& u) { return std::find(discovered.begin(), discovered.end(), u) != discovered.end(); };
  if (offers(uuids::kCyclingPowerMeasurement)) {
    return std::pair{uuids::kCyclingPowerMeasurement, PowerSource::CyclingPower};
  }
  if (offers(uuids::kIndoorBikeData)) return std::pair{uuids::kIndoorBikeData, PowerSource::FtmsIndoorBike};
  return std::unexpected(std::string(
      "Device exposes neither Cycling Power Measurement (0x2A63) nor FTMS Indoor Bike Data (0x2AD2) — no way to "
      "read power from it"));
}

// Has to pair source and characteristic just as choose_power_source does, because stream_power
// finds its target from the source alone.
Uuid power_characteristic(PowerSource source) {
  return source == PowerSource::FtmsIndoorBike ? uuids::kIndoorBikeData : uuids::kCyclingPowerMeasurement;
}

// All tokens come from one source, so the tasks of a driver are stopped together.
runtime::StopToken StreamStops::add() const { return source_.token(); }

HeartRateStream::HeartRateStream(boost::asio::any_io_executor executor, PeripheralHandle peripheral)
    : executor_(std::move(executor)), peripheral_(std::move(peripheral)) {}

std::optional<runtime::Receiver<HeartRateMeasurement>> HeartRateStream::stream_heart_rate() {
  auto [tx, rx] = runtime::channel<HeartRateMeasurement>(kHrChannelCapacity);
  runtime::spawn(executor_, hr_stream_task(peripheral_, std::move(tx), uuids::kHeartRateMeasurement, stops_.add()));
  // A structured binding is not moved implicitly on return, so the move is written out.
  return std::move(rx);
}

PowerStream::PowerStream(boost::asio::any_io_executor executor, PeripheralHandle peripheral,
                         std::optional<PowerSource> source, SharedEventLog event_log,
                         std::shared_ptr<PowerStatsCell> stats)
    : executor_(std::move(executor)),
      peripheral_(std::move(peripheral)),
      source_(source.value_or(PowerSource::CyclingPower)),
      event_log_(std::move(event_log)),
      stats_(std::move(stats)) {}

std::optional<runtime::Receiver<CyclingPowerMeasurement>> PowerStream::stream_power() {
  auto [tx, rx] = runtime::channel<CyclingPowerMeasurement>(kPowerChannelCapacity);
  const Uuid target = power_characteristic(source_);
  {
    // The reset comes before the spawn, so it cannot wipe out frames the new task has already
    // counted. The inner block releases the mutex before the event log is used.
    std::lock_guard lock(stats_->mutex);
    stats_->stats = PowerStreamStats{};
    stats_->stats.stream_started = true;
    stats_->stats.subscribed_uuid = target;
  }
  event_log_->push(
      fmt::format("power stream started, source {}, char {}", power_source_name(source_), target.text()));
  runtime::spawn(executor_, power_stream_task({peripheral_, event_log_, stats_, std::move(tx), target, source_},
                                              stops_.add()));
  return std::move(rx);
}

}  // namespace ventalora::ble
