/*
 * Keeps each device's state in one 64-bit word, the running flag in the lowest bit and the
 * generation above it, changed by atomic operations without a lock. A start hands out the new
 * generation as a ticket, which sources later compare with the word. The number of live sources is
 * kept apart under a mutex, so that a thread can wait for it to fall.
 */
#include "demo/demo_devices.h"

#include "json/writer.h"

namespace ventalora::demo {

std::optional<DemoDevice> parse_demo_device(std::string_view device_type) {
  if (device_type == "calibre" || device_type == "vo2master") return DemoDevice::analyser;
  if (device_type == "heart_rate") return DemoDevice::heart_rate;
  if (device_type == "cycling_power") return DemoDevice::power;
  return std::nullopt;
}

std::atomic<std::uint64_t>& DemoDevices::word(DemoDevice device) {
  switch (device) {
    case DemoDevice::heart_rate:
      return heart_rate_;
    case DemoDevice::power:
      return power_;
    case DemoDevice::analyser:
      break;
  }
  return analyser_;
}

const std::atomic<std::uint64_t>& DemoDevices::word(DemoDevice device) const {
  return const_cast<DemoDevices*>(this)->word(device);
}

std::optional<SourceTicket> DemoDevices::start(DemoDevice device) {
  auto& w = word(device);
  std::uint64_t old = w.load();
  std::uint64_t next = 0;
  // A failed exchange reloads `old`, so each round checks the running bit afresh.
  do {
    if (old & kRunningBit) return std::nullopt;
    // From 0 the first start gives 3 (generation 1, running); a stop leaves 2, and the next start
    // gives 5 (generation 2).
    next = (((old >> 1) + 1) << 1) | kRunningBit;
  } while (!w.compare_exchange_weak(old, next));
  return SourceTicket{device, next >> 1};
}

bool DemoDevices::stop(DemoDevice device) {
  // The generation stays in place for the next start to count on from. The old word is returned,
  // so of several simultaneous stops just one gets true.
  return (word(device).fetch_and(~kRunningBit) & kRunningBit) != 0;
}

bool DemoDevices::running(DemoDevice device) const { return (word(device).load() & kRunningBit) != 0; }

std::optional<SourceTicket> DemoDevices::running_ticket(DemoDevice device) const {
  const std::uint64_t w = word(device).load();
  if (!(w & kRunningBit)) return std::nullopt;
  return SourceTicket{device, w >> 1};
}

bool DemoDevices::current(const SourceTicket& ticket) const {
  // One load tests flag and generation together: a ticket of generation 1 expects 3, and fails on
  // 2 (stopped) as on 5 (restarted).
  return word(ticket.device).load() == ((ticket.generation << 1) | kRunningBit);
}

std::uint64_t DemoDevices::next_preview() { return preview_.fetch_add(1) + 1; }

bool DemoDevices::preview_current(std::uint64_t preview) const { return preview_.load() == preview; }

void DemoDevices::source_started() {
  std::lock_guard lock(sources_mutex_);
  ++live_sources_;
}

void DemoDevices::source_ended() {
  std::lock_guard lock(sources_mutex_);
  // The count is unsigned, so an end without a start must not take it below 0.
  if (live_sources_ > 0) --live_sources_;
  sources_changed_.notify_all();
}

std::size_t DemoDevices::live_sources() const {
  std::lock_guard lock(sources_mutex_);
  return live_sources_;
}

bool DemoDevices::wait_until_at_most(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(sources_mutex_);
  // The condition is tested before the first wait, so this returns at once when few enough sources
  // are alive.
  return sources_changed_.wait_for(lock, limit, [&] { return live_sources_ <= count; });
}

DemoDevices& devices() {
  static DemoDevices instance;
  return instance;
}

std::string status_json(const DemoDevices& d) {
  // Read once for both analyser members, so they agree even if the device stops meanwhile.
  const bool analyser = d.running(DemoDevice::analyser);
  json::Writer w;
  w.begin_object();
  w.member("calibre", analyser);
  w.member("heartRate", d.running(DemoDevice::heart_rate));
  w.member("power", d.running(DemoDevice::power));
  w.member("vo2master", analyser);
  w.end_object();
  return w.take();
}

}  // namespace ventalora::demo
