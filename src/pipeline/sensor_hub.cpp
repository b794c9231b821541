/*
 * Keeps one current source per sensor kind by numbering them. Attaching or vacating raises the
 * kind's generation under the mutex and then clears its cells; a feed remembers the number it got
 * and compares it again, with the cells locked, before it writes. The mutex guards the slots and
 * is held only for short synchronous steps, while the values sit behind awaitable locks of their
 * own.
 */
#include "pipeline/sensor_hub.h"

#include <utility>

namespace ventalora::pipeline {

namespace {

std::size_t index_of(SensorKind kind) { return kind == SensorKind::heart_rate ? 0 : 1; }

}  // namespace

boost::asio::awaitable<SensorFeed> SensorHub::attach(SensorKind kind, SensorSource source) {
  const std::uint64_t generation = next_generation(kind, std::move(source));
  // After the generation moved on: a write of the source before either came
  // first and is cleared here, or sees it is no longer current.
  co_await clear(kind);
  co_return SensorFeed(shared_from_this(), kind, generation);
}

boost::asio::awaitable<void> SensorHub::vacate(SensorKind kind) {
  next_generation(kind, std::nullopt);
  co_await clear(kind);
}

std::uint64_t SensorHub::next_generation(SensorKind kind, std::optional<SensorSource> source) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index_of(kind)];
  slot.source = std::move(source);
  // The first attach of a kind gives 1 and the next 2, so a feed holding 1 no longer matches.
  // Vacating counts too, though it stores no source.
  return ++slot.generation;
}

std::optional<SensorSource> SensorHub::source(SensorKind kind) const {
  std::lock_guard lock(mutex_);
  return slots_[index_of(kind)].source;
}

bool SensorHub::current(SensorKind kind, std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return slots_[index_of(kind)].generation == generation;
}

void SensorHub::retire(SensorKind kind, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[index_of(kind)];
  // attach() can move the generation between the check in end() and this call; the newer source
  // then stays in place.
  if (slot.generation != generation) return;
  ++slot.generation;
  slot.source.reset();
}

boost::asio::awaitable<void> SensorHub::clear(SensorKind kind) {
  if (kind == SensorKind::heart_rate) {
    *co_await latest_.hr->lock() = std::nullopt;
  } else {
    // Power is locked before cadence here, in SensorFeed::power() and in end(); a different order
    // in one of them could deadlock.
    auto power = co_await latest_.power->lock();
    auto cadence = co_await latest_.cadence->lock();
    *power = std::nullopt;
    *cadence = std::nullopt;
  }
}

boost::asio::awaitable<bool> SensorFeed::heart_rate(std::uint16_t bpm) {
  if (!hub_) co_return false;
  auto cell = co_await hub_->latest_.hr->lock();
  // Checked after the lock is held, because another source may take over while this waits for it.
  if (!current()) co_return false;
  *cell = bpm;
  co_return true;
}

boost::asio::awaitable<bool> SensorFeed::power(std::int16_t watts, std::optional<double> cadence) {
  if (!hub_) co_return false;
  auto power = co_await hub_->latest_.power->lock();
  auto last_cadence = co_await hub_->latest_.cadence->lock();
  if (!current()) co_return false;
  *power = watts;
  if (cadence) *last_cadence = *cadence;
  co_return true;
}

void SensorFeed::rename(std::string name) {
  if (!hub_) return;
  std::lock_guard lock(hub_->mutex_);
  SensorHub::Slot& slot = hub_->slots_[index_of(kind_)];
  if (slot.generation == generation_ && slot.source) slot.source->name = std::move(name);
}

boost::asio::awaitable<bool> SensorFeed::end() {
  if (!hub_) co_return false;
  // Under the cells' locks, so no write of this feed lands after the clear.
  if (kind_ == SensorKind::heart_rate) {
    auto hr = co_await hub_->latest_.hr->lock();
    if (!current()) co_return false;
    *hr = std::nullopt;
    hub_->retire(kind_, generation_);
  } else {
    auto power = co_await hub_->latest_.power->lock();
    auto cadence = co_await hub_->latest_.cadence->lock();
    if (!current()) co_return false;
    *power = std::nullopt;
    *cadence = std::nullopt;
    hub_->retire(kind_, generation_);
  }
  co_return true;
}

bool SensorFeed::current() const { return hub_ && hub_->current(kind_, generation_); }

}  // namespace ventalora::pipeline
