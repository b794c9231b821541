#pragma once
// Which demo devices run. Each device has a running flag and a generation
// in one atomic word: starting a stopped device begins a new generation, and
// a source keeps going only while its own generation is the running one.
// So a stop followed at once by a start never leaves two sources of one
// device: the old one finds its generation gone at its next check and ends.
// The preview source has a generation of its own, so a repeated demo
// preview replaces the running preview source instead of adding one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ventalora::demo {

enum class DemoDevice { analyser, heart_rate, power };

// "calibre" and "vo2master" name the analyser, "heart_rate" the heart-rate
// monitor, "cycling_power" the power meter; exact match only.
std::optional<DemoDevice> parse_demo_device(std::string_view device_type);

// A source's claim on its device: the generation it was started for.
struct SourceTicket {
  DemoDevice device;
  std::uint64_t generation;
};

class DemoDevices {
 public:
  // Sets the device's flag. A ticket for the new source when the device was
  // stopped; none when it ran already.
  std::optional<SourceTicket> start(DemoDevice device);
  // Clears the flag; true when it was set.
  bool stop(DemoDevice device);
  bool running(DemoDevice device) const;
  // The running source's ticket; none while the device is stopped.
  std::optional<SourceTicket> running_ticket(DemoDevice device) const;
  // True while the source holding `ticket` is the device's running one.
  bool current(const SourceTicket& ticket) const;

  // A new preview generation; earlier preview sources are replaced.
  std::uint64_t next_preview();
  bool preview_current(std::uint64_t preview) const;

  // Sources alive (started and not yet ended), for shutdown and tests.
  void source_started();
  void source_ended();
  std::size_t live_sources() const;
  // Blocks a plain thread until at most `count` sources are alive; false
  // after `limit` of real time (a guard against a hang).
  bool wait_until_at_most(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  static constexpr std::uint64_t kRunningBit = 1;
  std::atomic<std::uint64_t>& word(DemoDevice device);
  const std::atomic<std::uint64_t>& word(DemoDevice device) const;

  std::atomic<std::uint64_t> analyser_{0};
  std::atomic<std::uint64_t> heart_rate_{0};
  std::atomic<std::uint64_t> power_{0};
  std::atomic<std::uint64_t> preview_{0};

  mutable std::mutex sources_mutex_;
  mutable std::condition_variable sources_changed_;
  std::size_t live_sources_ = 0;
};

// The process's demo devices.
DemoDevices& devices();

// The "get_demo_status" text: {"calibre":…,"heartRate":…,"power":…,"vo2master":…}.
std::string status_json(const DemoDevices& devices);

}  // namespace ventalora::demo
