#pragma once
// The live heart rate, power and cadence of the program: one source per kind
// at a time (a Bluetooth strap or power device, an ANT+ one, a demo device),
// and the latest values that every breath of a preview or recording takes.
//
// A source attaches when it starts streaming and gets a feed. A new source
// of the same kind takes over: the values are cleared and whatever the one
// before still sends is refused (its feed is no longer current, so its
// forwarder stops). A feed whose stream ends clears its values at once, so
// the breaths after it carry none.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "pipeline/live_cells.h"

namespace ventalora::pipeline {

enum class SensorKind { heart_rate, power };
enum class SensorOrigin { bluetooth, ant, demo };

// Who feeds a kind: where it comes from and, when known, its name and id.
struct SensorSource {
  SensorOrigin origin = SensorOrigin::bluetooth;
  std::optional<std::string> name;
  std::optional<std::string> device_id;  // a Bluetooth device's id
  bool operator==(const SensorSource&) const = default;
};

class SensorFeed;

class SensorHub : public std::enable_shared_from_this<SensorHub> {
 public:
  // The source takes over the kind; the values of the one before are gone.
  boost::asio::awaitable<SensorFeed> attach(SensorKind kind, SensorSource source);

  // The kind's source is let go on purpose (disconnected, replaced): its
  // values are cleared and its feed refuses from now on, so the end of its
  // stream is no loss to report.
  boost::asio::awaitable<void> vacate(SensorKind kind);

  // The cells the breath loops read.
  const LatestValues& latest() const { return latest_; }

  // The source feeding the kind now; none once its stream ended.
  std::optional<SensorSource> source(SensorKind kind) const;

 private:
  friend class SensorFeed;
  struct Slot {
    std::uint64_t generation = 0;
    std::optional<SensorSource> source;
  };
  bool current(SensorKind kind, std::uint64_t generation) const;
  // A new generation of the kind with this source (none: the kind is free).
  std::uint64_t next_generation(SensorKind kind, std::optional<SensorSource> source);
  // Ends the generation: its feed refuses from now on, the source is gone.
  void retire(SensorKind kind, std::uint64_t generation);
  boost::asio::awaitable<void> clear(SensorKind kind);

  mutable std::mutex mutex_;
  std::array<Slot, 2> slots_;
  LatestValues latest_ = make_latest_values();
};

// One source's hold on its kind, held by the task that forwards its stream;
// moves only. The task calls end() when its stream ends.
class SensorFeed {
 public:
  // A feed of no source: never current, refuses every value.
  SensorFeed() = default;
  SensorFeed(SensorFeed&&) = default;
  SensorFeed& operator=(SensorFeed&&) = default;

  // The new values; false (nothing written) once another source took over or
  // the feed ended.
  boost::asio::awaitable<bool> heart_rate(std::uint16_t bpm);
  // Cadence only when the record has one; the last one stays otherwise.
  boost::asio::awaitable<bool> power(std::int16_t watts, std::optional<double> cadence);

  // The device told its name (an ANT+ device's identity).
  void rename(std::string name);

  // The stream ended: while still current, its values are cleared and the
  // kind has no source. True when it was current: the device was lost, not
  // let go or replaced.
  boost::asio::awaitable<bool> end();

  bool current() const;
  SensorKind kind() const { return kind_; }

 private:
  friend class SensorHub;
  SensorFeed(std::shared_ptr<SensorHub> hub, SensorKind kind, std::uint64_t generation)
      : hub_(std::move(hub)), kind_(kind), generation_(generation) {}

  std::shared_ptr<SensorHub> hub_;
  SensorKind kind_ = SensorKind::heart_rate;
  std::uint64_t generation_ = 0;
};

}  // namespace ventalora::pipeline
