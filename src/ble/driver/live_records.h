#pragma once
// What a streaming analyser or sensor hands to the live pipeline: the records
// of its channels, the channels' capacities, and the receiving ends that
// starting live mode gives back.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "ble/driver/device_info.h"
#include "ble/vo2master/vo2master_status.h"
#include "calc/breath_frame.h"
#include "runtime/channel.h"

namespace ventalora::ble {

// One sample of the KVX-1's raw characteristic (about 30 per second).
struct Kvx1RawSample {
  std::uint32_t dev_t_ms = 0;  // the analyser's own millisecond time stamp
  double o2_pct = 0;
  double co2_pct = 0;
  std::optional<double> rer;  // absent when the analyser sent 0
  double dp_pa = 0;           // differential pressure
  std::uint8_t phase = 0;     // breath-phase code
  std::uint16_t breath_n = 0;
};

inline constexpr std::size_t kBreathChannelCapacity = 100;
inline constexpr std::size_t kBatteryChannelCapacity = 8;
inline constexpr std::size_t kRawChannelCapacity = 1024;
inline constexpr std::size_t kHrChannelCapacity = 64;
inline constexpr std::size_t kPowerChannelCapacity = 64;

// The raw samples a driver dropped because their channel was full (the
// writer fell behind). The driver adds, the consumer that stores the samples
// takes the count for the recording it belongs to; shared between the two.
class RawDropCount {
 public:
  void add() { dropped_.fetch_add(1, std::memory_order_relaxed); }
  // The count since the last take, resetting it.
  std::uint64_t take() { return dropped_.exchange(0, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> dropped_{0};
};

// How a driver hands a raw sample on: never waiting, so a full channel drops
// the sample (counted in `dropped` when given). False when it was dropped or
// nobody listens any more; a closed channel is not counted, nobody stores
// its samples.
inline bool offer_raw_sample(const runtime::Sender<Kvx1RawSample>& raw_tx, Kvx1RawSample sample,
                             RawDropCount* dropped = nullptr) {
  const runtime::TrySend sent = raw_tx.try_send(std::move(sample));
  if (sent == runtime::TrySend::full && dropped != nullptr) dropped->add();
  return sent == runtime::TrySend::ok;
}

// What an analyser's start of live mode gives: the channels its notification
// loop fills; they close when that loop ends. raw_rx only for a KVX-1 asked
// for raw samples whose raw characteristic was found; raw_dropped beside it
// counts the samples its loop dropped (null: not counted).
struct LiveStreams {
  runtime::Receiver<calc::BreathFrame> breath_rx;
  runtime::Receiver<std::uint8_t> battery_rx;
  std::optional<runtime::Receiver<Kvx1RawSample>> raw_rx;
  std::shared_ptr<RawDropCount> raw_dropped;
};

// What an analyser adds to the record of a new recording: the VO2 Master's
// venturi and mask codes it was connected with and its status snapshot.
struct RecordingSnapshot {
  std::uint8_t venturi_code = 1;  // medium
  std::uint8_t mask_code = 3;     // medium
  AnalyserEvent event{std::nullopt, "snapshot", ""};
};

// The same with the connected VO2 Master's record.
struct Vo2MasterSnapshot {
  DeviceInfo info;
  std::uint8_t venturi_code = 1;
  std::uint8_t mask_code = 3;
  AnalyserEvent event;  // kind "snapshot"
};

}  // namespace ventalora::ble
